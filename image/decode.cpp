#include "image/decode.h"

#include "platform/decoderprocess.h"
#include "platform/events.h"
#include "platform/imagelib.h"
#include "platform/progress.h"

#include <QFileInfo>

static DecodeFailure lastFailure = DecodeFailure::None; // of the last DecodeImageFile

// Follows the helper: the toolkit runs (the close box, the progress window's Cancel), input
// to the main window meanwhile is dropped as a modal window would keep it out, and a close
// of the main window ends the open, its close event left waiting for the loop.
static bool WatchOpen(int eventsBefore, int64_t done, int64_t total) {
  PumpToolkit();
  if (DropInputAfter(eventsBefore))
    return false;
  constexpr int64_t steps = 1000;
  return AdvanceProgress(total > 0 ? done * steps / total : 0);
}

bool DecodeImageFile(int slot, const QString &path, int depth) {
  lastFailure = DecodeFailure::Unreadable;
  if (depth != 24 && depth != 32)
    return false;
  const int eventsBefore = PendingEventCount();
  // Not modal: the main window's close box must stay live during an open.
  BeginProgress("Opening", "Opening " + QFileInfo(path).fileName() + "…", 1000, true, false);
  DecodedPicture decoded = DecodePictureFile(
      path, [eventsBefore](int64_t done, int64_t total) { return WatchOpen(eventsBefore, done, total); });
  EndProgress();
  lastFailure = decoded.failure;
  if (decoded.failure != DecodeFailure::None)
    return false;
  if (depth == 32) {
    decoded.picture.convertTo(QImage::Format_RGBA8888); // opaque: alpha 255 everywhere
    if (decoded.picture.isNull() || decoded.picture.format() != QImage::Format_RGBA8888) {
      lastFailure = DecodeFailure::NoMemory;
      return false;
    }
  }
  AdoptImage(slot, std::move(decoded.picture)); // into the program's own memory, the shared memory given back as it goes
  return true;
}

DecodeFailure LastDecodeFailure() { return lastFailure; }
