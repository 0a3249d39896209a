#include "tilemap/resetcommands.h"

#include "app/ids.h"
#include "app/state.h"
#include "platform/dialogs.h"
#include "platform/imagelib.h"
#include "platform/progress.h"
#include "platform/ui.h"
#include "tilemap/arrange.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

// The tiles move within the picture itself, along the cycles of the arrangement: no
// second picture is made. Everything that can run out is had before the first tile
// moves, so a failure changes nothing.
bool RestoreTiles() {
  if (ImageExists(workImage) && MapFitsPicture()) {
    // The tiles' hashes go where their tiles go.
    const OwnedBytes<int32_t> hashDestination = TileHashesKnown() ? RestoreDestinations() : OwnedBytes<int32_t>();
    BeginProgress("Reset Map", "Putting every tile back in its place…", int64_t(WholeTileCount()), false);
    const bool arranged = ArrangeTilesByNumber();
    EndProgress();
    // Out of memory: no tile moved, and the map still says where each one belongs.
    if (!arranged)
      return false;
    if (hashDestination)
      ArrangeTileHashes(hashDestination.get());
    else
      ForgetTileHashes();
  }
  remapped = 0;
  return true;
}

bool AskRestoreForTileMode() { return remapped == 1 && AskYesNo("", "Reset alle remapped tiles?"); }

void ChangeTileMode(bool restore) {
  // Restoring happens at the old tile size, before the map is rebuilt for the new one.
  // When it cannot be done the tile size stays, so the map that could still bring the
  // tiles home is kept; the box shows the old size again after the control tail.
  if (!restore || RestoreTiles()) {
    tileSize = ComboSelection(TileModeCombo) == 0 ? 8 : 16;
    InitTileMap();
  }
}
