#include "tilemap/resetcommands.h"

#include "app/history.h"
#include "app/ids.h"
#include "app/state.h"
#include "platform/dialogs.h"
#include "platform/imagelib.h"
#include "platform/progress.h"
#include "platform/ui.h"
#include "tilemap/arrange.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// One line of a square in its new place: the colours of the tile that comes there, and,
// in a 32-bit picture, the alpha that was at the place before (alpha stays in place).
void PlaceLine(uint8_t *target, const uint8_t *tileLine, const uint8_t *placeLine, int bytesPerPixel, int count) {
  if (bytesPerPixel == 3) {
    std::memcpy(target, tileLine, size_t(count) * 3);
    return;
  }
  for (int i = 0; i < count; ++i, target += 4, tileLine += 4, placeLine += 4) {
    std::memcpy(target, tileLine, 3);
    target[3] = placeLine[3];
  }
}

// Copies what lies beyond the last whole tile (the right strip and the bottom rows,
// every channel) from workImage into target unchanged.
void CopyPartialEdges(int target) {
  const int pitch = CellPitch();
  const int bytesPerPixel = ImageDepth(workImage) / 8;
  const size_t wholeBytes = size_t(tileCols) * pitch * bytesPerPixel;
  const size_t rowBytes = size_t(ImageWidth(workImage)) * bytesPerPixel;
  for (int y = 0; y < ImageHeight(workImage); ++y) {
    const size_t from = y < tileRows * pitch ? wholeBytes : 0;
    std::memcpy(ImageRow(target, y) + from, ImageRowConst(workImage, y) + from, rowBytes - from);
  }
}

// Builds the restored picture in target, a picture of workImage's size whose pixels are
// not yet written: the whole tile at index i in reading order goes to position
// destination[i], and the partial edge tiles stay as they were. Every square is read from
// workImage, which stays untouched, so no tile is overwritten before it has been read, and
// every pixel of target is written exactly once. Going by where each tile goes, rather than
// where each comes from, reads workImage front to back, line by line.
void LayTilesByNumber(int target, const int32_t *destination) {
  CopyPartialEdges(target);
  const int pitch = CellPitch();
  const int bytesPerPixel = ImageDepth(workImage) / 8;
  const size_t squareBytes = size_t(pitch) * size_t(bytesPerPixel); // one line of a square
  const int64_t sourceStride = ImageBytesPerLine(workImage), targetStride = ImageBytesPerLine(target);
  const uint8_t *sourceTop = ImageRowConst(workImage, 0);
  uint8_t *targetTop = ImageRow(target, 0);
  // Offset of line `line` of the square at whole-tile position `position`, in either picture.
  auto lineOffset = [&](int32_t position, int line, int64_t stride) {
    const int col = position % tileCols, row = position / tileCols;
    return (int64_t(row) * pitch + line) * stride + int64_t(col) * int64_t(squareBytes);
  };
  constexpr int lookAhead = 16; // squares; the writes land all over a large picture
  for (int row = 0; row < tileRows; ++row) {
    for (int line = 0; line < pitch; ++line) {
      const int32_t *to = destination + size_t(row) * size_t(tileCols);
      const uint8_t *in = sourceTop + (int64_t(row) * pitch + line) * sourceStride;
      for (int col = 0; col < tileCols; ++col, in += squareBytes) {
        if (col + lookAhead < tileCols)
          __builtin_prefetch(targetTop + lineOffset(to[col + lookAhead], line, targetStride), 1);
        PlaceLine(targetTop + lineOffset(to[col], line, targetStride), in,
                  sourceTop + lineOffset(to[col], line, sourceStride), bytesPerPixel, pitch);
      }
    }
    AdvanceProgress(row + 1);
  }
}

// The map always matches the picture; one that does not is left alone rather than
// read past the picture's edges.
bool MapFitsPicture() {
  const int pitch = CellPitch();
  return tileCols * pitch <= ImageWidth(workImage) && tileRows * pitch <= ImageHeight(workImage);
}

} // namespace

// The new picture is built beside the old one and then takes its place, so the view
// keeps showing the old picture until the next RefreshView.
bool RestoreTiles() {
  if (ImageExists(workImage) && MapFitsPicture()) {
    // Out of memory: no tile moves, and the map still says where each one belongs.
    const OwnedBytes<int32_t> destination = RestoreDestinations();
    if (!destination)
      return false;
    const int restored = AllocateImageNumber();
    if (!CreateUnfilledImage(restored, ImageWidth(workImage), ImageHeight(workImage), ImageDepth(workImage)))
      return false;
    BeginProgress("Reset Map", "Putting every tile back in its place…", tileRows, false);
    LayTilesByNumber(restored, destination.get());
    EndProgress();
    MoveImage(workImage, restored);
  }
  remapped = 0;
  return true;
}

void TileModeChanged() {
  // Restoring happens at the old tile size, before the map is rebuilt for the new one.
  // When it cannot be done the tile size stays, so the map that could still bring the
  // tiles home is kept; the box shows the old size again after the control tail.
  const bool restore = remapped == 1 && AskYesNo("", "Reset alle remapped tiles?");
  BeginMapStep(restore); // undone and redone as one step, with or without the restore
  if (!restore || RestoreTiles()) {
    tileSize = ComboSelection(TileModeCombo) == 0 ? 8 : 16;
    InitTileMap();
  }
  FinishStep();
}
