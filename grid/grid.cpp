#include "grid/grid.h"

#include "app/state.h"
#include "platform/colour.h"
#include "platform/imagelib.h"
#include "platform/progress.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

// Copies the colours of count pixels into a 32-bit row, every alpha 255: the alpha of
// the picture before never survives a grid operation.
void CopyOpaque(uint8_t *target, const uint8_t *source, int sourceBytesPerPixel, int count) {
  if (sourceBytesPerPixel == 4) {
    std::memcpy(target, source, size_t(count) * 4);
    for (int i = 0; i < count; ++i)
      target[4 * i + 3] = 255;
    return;
  }
  for (int i = 0; i < count; ++i, target += 4, source += 3) {
    target[0] = source[0];
    target[1] = source[1];
    target[2] = source[2];
    target[3] = 255;
  }
}

// One pixel of grid colour as a 32-bit row holds it.
uint32_t GridPixel() {
  const uint8_t bytes[4] = {uint8_t(RedOf(gridColor)), uint8_t(GreenOf(gridColor)), uint8_t(BlueOf(gridColor)), 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, 4);
  return pixel;
}

// Lays the whole tiles of workImage out again, targetPitch apart, with gridColor in the
// rows and columns between them. Works row by row, each picture row read once and every
// pixel of the result written once. Rows and columns beyond the last whole tile, and
// when tiles move closer the row and column at offset T of every cell (whatever their
// colour), are simply not copied.
bool Relay(const Relayout &layout, const QString &title, const QString &text) {
  const int tile = layout.tile, from = layout.sourcePitch, to = layout.targetPitch;
  const int tilesAcross = ImageWidth(workImage) / from;
  const int tilesDown = ImageHeight(workImage) / from;
  if (tilesAcross == 0 || tilesDown == 0)
    return true; // no whole tile: nothing to lay out, the picture stays
  const int width = tilesAcross * to;
  if (!CreateUnfilledImage(gridImage, width, tilesDown * to, 32))
    return false;
  const uint32_t gridPixel = GridPixel();
  const std::vector<uint32_t> gridRow(size_t(width), gridPixel);
  const int sourceBytesPerPixel = ImageDepth(workImage) / 8;
  BeginProgress(title, text, tilesDown, false);
  for (int tileRow = 0; tileRow < tilesDown; ++tileRow) {
    for (int y = 0; y < tile; ++y) {
      const uint8_t *source = ImageRowConst(workImage, tileRow * from + y);
      uint8_t *target = ImageRow(gridImage, tileRow * to + y);
      for (int tileCol = 0; tileCol < tilesAcross; ++tileCol) {
        uint8_t *cell = target + size_t(tileCol) * to * 4;
        CopyOpaque(cell, source + size_t(tileCol) * from * sourceBytesPerPixel, sourceBytesPerPixel, tile);
        for (int x = tile; x < to; ++x)
          std::memcpy(cell + size_t(x) * 4, &gridPixel, 4);
      }
    }
    for (int y = tile; y < to; ++y)
      std::memcpy(ImageRow(gridImage, tileRow * to + y), gridRow.data(), gridRow.size() * 4);
    AdvanceProgress(tileRow + 1);
  }
  EndProgress();
  MoveImage(workImage, gridImage); // the new picture replaces the old one; gridImage is empty again
  return true;
}

} // namespace

bool AddGrid8() { return Relay(addGrid8, "Add Grid", "Adding the grid…"); }
bool AddGrid16() { return Relay(addGrid16, "Add Grid", "Adding the grid…"); }
bool RemoveGrid8() { return Relay(removeGrid8, "Remove Grid", "Removing the grid…"); }
bool RemoveGrid16() { return Relay(removeGrid16, "Remove Grid", "Removing the grid…"); }
