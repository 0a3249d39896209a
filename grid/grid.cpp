#include "grid/grid.h"

#include "app/state.h"
#include "platform/allocation.h"
#include "platform/colour.h"
#include "platform/imagelib.h"
#include "platform/progress.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// The constants that tell the four grid operations apart.
struct Relayout {
  int tile;        // T: edge of a tile without grid
  int sourcePitch; // S: distance of tile origins before the operation
  int targetPitch; // D: distance of tile origins after it
};

constexpr Relayout addGrid8{8, 8, 9};
constexpr Relayout addGrid16{16, 16, 17};
constexpr Relayout removeGrid8{8, 9, 8};
constexpr Relayout removeGrid16{16, 17, 16};

// One pixel of grid colour as a 32-bit row holds it.
uint32_t GridPixel() {
  const uint8_t bytes[4] = {uint8_t(RedOf(gridColor)), uint8_t(GreenOf(gridColor)), uint8_t(BlueOf(gridColor)), 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, 4);
  return pixel;
}

// The picture row that row y of the result comes from, or -1 for a row of grid.
int SourceRow(const Relayout &layout, int y) {
  const int offset = y % layout.targetPitch;
  return offset < layout.tile ? y / layout.targetPitch * layout.sourcePitch + offset : -1;
}

// Where the rows of the result can be written over the picture's own, each picture row
// first copied aside: front to back when no result row reaches a picture row still to
// be read, back to front when none reaches below a picture row still to be read.
enum class Order { FrontToBack, BackToFront, Neither };

Order SafeOrder(const Relayout &layout, int height, int64_t sourceStride, int64_t sourceRowBytes,
                int64_t targetStride) {
  bool frontToBack = true, backToFront = true;
  int64_t nextNeeded = INT64_MAX; // start of the first picture row read after row y
  for (int y = height - 1; y >= 0; --y) {
    frontToBack = frontToBack && y * targetStride + targetStride <= nextNeeded;
    if (const int row = SourceRow(layout, y); row >= 0)
      nextNeeded = row * sourceStride;
  }
  int64_t lastNeededEnd = 0; // end of the last picture row read after row y going back
  for (int y = 0; y < height; ++y) {
    backToFront = backToFront && y * targetStride >= lastNeededEnd;
    if (const int row = SourceRow(layout, y); row >= 0)
      lastNeededEnd = row * sourceStride + sourceRowBytes;
  }
  return frontToBack ? Order::FrontToBack : backToFront ? Order::BackToFront : Order::Neither;
}

// Row y of the result from its picture row, already widened to 32-bit opaque pixels in
// `opaque`: the tiles targetPitch apart, the grid column after each.
void LayRow(uint8_t *target, const uint8_t *opaque, const Relayout &layout, int tilesAcross, uint32_t gridPixel) {
  const size_t tileBytes = size_t(layout.tile) * 4;
  for (int col = 0; col < tilesAcross; ++col) {
    uint8_t *cell = target + size_t(col) * layout.targetPitch * 4;
    std::memcpy(cell, opaque + size_t(col) * layout.sourcePitch * 4, tileBytes);
    for (int x = layout.tile; x < layout.targetPitch; ++x)
      std::memcpy(cell + size_t(x) * 4, &gridPixel, 4);
  }
}

// Lays the whole tiles of workImage out again, targetPitch apart, with gridColor in the
// rows and columns between them. Rows and columns beyond the last whole tile, and when
// tiles move closer the row and column at offset T of every cell (whatever their
// colour), are simply not copied. Where it can, the result is written over the picture
// in its own memory (grown first when the result is larger), so no second picture is
// made; every buffer is had before the first pixel moves, so running out of memory
// leaves the picture as it was.
bool Relay(const Relayout &layout, const QString &title, const QString &text) {
  const int from = layout.sourcePitch, to = layout.targetPitch;
  const int tilesAcross = ImageWidth(workImage) / from;
  const int tilesDown = ImageHeight(workImage) / from;
  if (tilesAcross == 0 || tilesDown == 0)
    return true; // no whole tile: nothing to lay out, the picture stays
  const int width = tilesAcross * to, height = tilesDown * to;
  if (width > maxImageSide || height > maxImageSide)
    return false;
  const int sourceBytesPerPixel = ImageDepth(workImage) / 8;
  const int usedWidth = tilesAcross * from; // picture columns that a result row reads
  const OwnedBytes<uint8_t> opaque = AllocateArray<uint8_t>(size_t(usedWidth) * 4);
  const OwnedBytes<uint32_t> gridRow = AllocateArray<uint32_t>(size_t(width));
  const OwnedBytes<uint8_t> resultRow = AllocateArray<uint8_t>(size_t(width) * 4); // made here, then streamed out
  if (!opaque || !gridRow || !resultRow)
    return false;
  const Order order = SafeOrder(layout, height, ImageBytesPerLine(workImage), int64_t(usedWidth) * sourceBytesPerPixel,
                                RelaidBytesPerLine(width, 32));
  Relaying relaying;
  if (!BeginRelaying(workImage, width, height, 32, order != Order::Neither, relaying))
    return false;
  const uint32_t gridPixel = GridPixel();
  std::fill_n(gridRow.get(), width, gridPixel);
  const bool backwards = relaying.inPlace && order == Order::BackToFront;
  BeginProgress(title, text, height, false);
  for (int step = 0; step < height; ++step) {
    const int y = backwards ? height - 1 - step : step;
    uint8_t *target = relaying.target + y * relaying.targetStride;
    const size_t rowBytes = size_t(width) * 4;
    if (const int row = SourceRow(layout, y); row < 0) {
      StreamRow(target, reinterpret_cast<const uint8_t *>(gridRow.get()), rowBytes);
    } else if (!relaying.inPlace && sourceBytesPerPixel == 3) {
      // Straight from the picture row in other memory, widened where each tile goes.
      SpreadOpaqueTiles(resultRow.get(), relaying.source + row * relaying.sourceStride, tilesAcross, layout.tile, from,
                        to, gridPixel);
      StreamRow(target, resultRow.get(), rowBytes);
      ReleaseRelaidRows(workImage, relaying, row);
    } else {
      CopyOpaque(opaque.get(), relaying.source + row * relaying.sourceStride, sourceBytesPerPixel, usedWidth);
      LayRow(resultRow.get(), opaque.get(), layout, tilesAcross, gridPixel);
      StreamRow(target, resultRow.get(), rowBytes);
      if (!backwards)
        ReleaseRelaidRows(workImage, relaying, row);
    }
    if (step % to == to - 1)
      AdvanceProgress(step + 1);
  }
  EndProgress();
  EndRelaying(workImage, relaying, width, height, 32);
  return true;
}

} // namespace

bool AddGrid8() { return Relay(addGrid8, "Add Grid", "Adding the grid…"); }
bool AddGrid16() { return Relay(addGrid16, "Add Grid", "Adding the grid…"); }
bool RemoveGrid8() { return Relay(removeGrid8, "Remove Grid", "Removing the grid…"); }
bool RemoveGrid16() { return Relay(removeGrid16, "Remove Grid", "Removing the grid…"); }
