#include "image/openimage.h"

#include "app/ids.h"
#include "app/mainwindow.h"
#include "app/state.h"
#include "image/decode.h"
#include "image/openfailure.h"
#include "platform/dialogs.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tilemap/blockdrag.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

static QString AskPicturePath() {
  return AskOpenFileName("Please choose file to open..", "*.*",
                         "Supported Images (*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif", 0);
}

// The state every freshly opened picture starts in.
static void StartFreshPicture() {
  tileSize = 16;
  gridOn = 0;
  InitTileMap();
  remapped = 0;
  ClearSelection();
  ForgetTileHashes();
  SetComboSelection(TileModeCombo, 1); // "16x16 Grid (default)"
  EnableControl(TileModeCombo, true);
  EnableControl(AddGridButton, true);
  EnableControl(RemoveGridButton, false);
}

bool OpenImage(const QString &path) {
  const QString chosen = path.isEmpty() ? AskPicturePath() : path;
  bool opened = false;
  if (!chosen.isEmpty()) {
    // Decoded aside first: a file that cannot be read leaves the current picture, its
    // tile map and every flag as they were, and says why.
    const int decoded = AllocateImageNumber();
    if (DecodeImageFile(decoded, chosen, 24)) {
      MoveImage(workImage, decoded);
      StartFreshPicture(); // the new picture is in: everything of the old one starts afresh
      opened = true;
    } else {
      ReportOpenFailure(chosen, LastDecodeFailure());
    }
  }
  UpdateControls();
  return opened;
}
