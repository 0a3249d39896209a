#include "grid/gridundo.h"

#include "app/state.h"
#include "grid/grid.h"
#include "platform/colour.h"
#include "platform/imagelib.h"

#include <cstring>

namespace {

bool AddGrid(int tile) { return tile == 8 ? AddGrid8() : AddGrid16(); }

// Add Grid with the colour the record keeps, whatever gridColor says now.
bool AddGridIn(int tile, int32_t colour) {
  const int32_t chosen = gridColor;
  gridColor = colour;
  const bool added = AddGrid(tile);
  gridColor = chosen;
  return added;
}

// Calls visit(first, count) for every run of line pixels of workImage, a 32-bit gridded
// picture of tilesAcross x tilesDown cells of pitch tile + 1, row by row: the whole of
// every line row, and one pixel per cell in the other rows.
template <typename Visit> void ForEachLineRun(int tile, int tilesAcross, int tilesDown, Visit visit) {
  const int pitch = tile + 1;
  for (int y = 0; y < tilesDown * pitch; ++y) {
    uint8_t *row = ImageRow(workImage, y);
    if (y % pitch == tile) {
      visit(row, tilesAcross * pitch);
      continue;
    }
    for (int col = 0; col < tilesAcross; ++col)
      visit(row + size_t(col * pitch + tile) * 4, 1);
  }
}

} // namespace

bool RecordAddGrid(GridRecord &record, int tile) {
  record = GridRecord{};
  record.tile = tile;
  record.colour = gridColor;
  record.width = ImageWidth(workImage);
  record.height = ImageHeight(workImage);
  record.depth = ImageDepth(workImage);
  const int tilesAcross = record.width / tile, tilesDown = record.height / tile;
  record.unchanged = tilesAcross == 0 || tilesDown == 0;
  if (record.unchanged)
    return MayAllocate();
  const size_t bytesPerPixel = size_t(record.depth / 8);
  const size_t rightBytes = size_t(record.width - tilesAcross * tile) * bytesPerPixel;
  const size_t rowBytes = size_t(record.width) * bytesPerPixel;
  const int wholeRows = tilesDown * tile;
  record.bytes = rightBytes * size_t(wholeRows) + rowBytes * size_t(record.height - wholeRows);
  if (record.bytes == 0)
    return MayAllocate();
  record.pixels = AllocateArray<uint8_t>(record.bytes);
  if (!record.pixels)
    return false;
  uint8_t *strip = record.pixels.get();
  for (int y = 0; y < record.height; ++y) {
    const size_t from = y < wholeRows ? rowBytes - rightBytes : 0;
    std::memcpy(strip, ImageRowConst(workImage, y) + from, rowBytes - from);
    strip += rowBytes - from;
  }
  return true;
}

bool RedoAddGrid(const GridRecord &record) { return AddGridIn(record.tile, record.colour); }

// Within the picture's own memory, as Remove Grid works: the tiles of the gridded picture
// and the kept edge make the picture before, row by row.
bool UndoAddGrid(const GridRecord &record) {
  if (record.unchanged)
    return true;
  return RemoveGridInto(record.tile, record.width, record.height, record.depth, record.pixels.get());
}

bool RecordRemoveGrid(GridRecord &record, int tile) {
  record = GridRecord{};
  record.tile = tile;
  record.width = ImageWidth(workImage);
  record.height = ImageHeight(workImage);
  record.depth = ImageDepth(workImage);
  const int pitch = tile + 1, tilesAcross = record.width / pitch, tilesDown = record.height / pitch;
  record.unchanged = tilesAcross == 0 || tilesDown == 0;
  if (record.unchanged)
    return MayAllocate();
  // Only Add Grid makes a gridded picture, so it is 32-bit and ends with a line; anything
  // else gets no record, which clears the history rather than undo inexactly.
  if (record.depth != 32 || record.width != tilesAcross * pitch || record.height != tilesDown * pitch)
    return false;
  uint8_t first[4];
  std::memcpy(first, ImageRowConst(workImage, 0) + size_t(tile) * 4, 4);
  record.colour = PackColour(first[0], first[1], first[2]);
  bool oneColour = first[3] == 255;
  size_t linePixels = 0;
  ForEachLineRun(tile, tilesAcross, tilesDown, [&](const uint8_t *pixel, int count) {
    linePixels += size_t(count);
    for (int i = 0; i < count && oneColour; ++i, pixel += 4)
      oneColour = std::memcmp(pixel, first, 4) == 0;
  });
  if (oneColour)
    return MayAllocate();
  record.bytes = linePixels * 4;
  record.pixels = AllocateArray<uint8_t>(record.bytes);
  if (!record.pixels)
    return false;
  uint8_t *kept = record.pixels.get();
  ForEachLineRun(tile, tilesAcross, tilesDown, [&](const uint8_t *pixel, int count) {
    std::memcpy(kept, pixel, size_t(count) * 4);
    kept += size_t(count) * 4;
  });
  return true;
}

bool RedoRemoveGrid(const GridRecord &record) { return record.tile == 8 ? RemoveGrid8() : RemoveGrid16(); }

bool UndoRemoveGrid(const GridRecord &record) {
  if (record.unchanged)
    return true;
  if (!AddGridIn(record.tile, record.colour))
    return false;
  if (!record.pixels)
    return true;
  const uint8_t *kept = record.pixels.get();
  const int pitch = record.tile + 1;
  ForEachLineRun(record.tile, record.width / pitch, record.height / pitch, [&](uint8_t *pixel, int count) {
    std::memcpy(pixel, kept, size_t(count) * 4);
    kept += size_t(count) * 4;
  });
  return true;
}

GridStep::GridStep() {
  if (!ImageExists(workImage))
    return;
  active = true;
  adds = gridOn == 0;
  before = CurrentSheetFlags();
  kept = adds ? RecordAddGrid(record, tileSize) : RecordRemoveGrid(record, tileSize);
}

bool GridStep::Finish() {
  after = CurrentSheetFlags();
  return active && after.gridOn != before.gridOn;
}

bool GridStep::Undo() {
  if (!(adds ? UndoAddGrid(record) : UndoRemoveGrid(record)))
    return false;
  SetSheetFlags(before);
  return true;
}

bool GridStep::Redo() {
  if (!(adds ? RedoAddGrid(record) : RedoRemoveGrid(record)))
    return false;
  SetSheetFlags(after);
  return true;
}
