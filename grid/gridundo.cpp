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

// The colours of count 32-bit pixels as 24-bit ones. Written out with fixed strides, which
// the compiler unrolls, as Add Grid's own widening copy is: CopyColours takes its strides
// as arguments, and undoing Add Grid must keep within twice Add Grid's time (the undo
// benchmark rows).
void Narrow(uint8_t *to, const uint8_t *from, int count) {
  for (int i = 0; i < count; ++i, to += 3, from += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}

// Makes a picture of the record's size and depth in a free image number, or 0 when memory ran out.
int NewPictureLike(const GridRecord &record) {
  const int picture = AllocateImageNumber();
  return CreateUnfilledImage(picture, record.width, record.height, record.depth) ? picture : 0;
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

// One pass: every pixel of the picture before is written once, from the tiles of the
// gridded picture or from the kept strips.
bool UndoAddGrid(const GridRecord &record) {
  if (record.unchanged)
    return true;
  const int picture = NewPictureLike(record);
  if (!picture)
    return false;
  const int tile = record.tile, pitch = tile + 1, bytesPerPixel = record.depth / 8;
  const int tilesAcross = record.width / tile, wholeRows = record.height / tile * tile;
  const size_t rowBytes = size_t(record.width) * size_t(bytesPerPixel);
  const size_t wholeBytes = size_t(tilesAcross) * size_t(tile) * size_t(bytesPerPixel);
  const uint8_t *strip = record.pixels.get();
  for (int y = 0; y < record.height; ++y) {
    uint8_t *target = ImageRow(picture, y);
    size_t from = 0;
    if (y < wholeRows) {
      const uint8_t *gridded = ImageRowConst(workImage, y / tile * pitch + y % tile);
      for (int col = 0; col < tilesAcross; ++col) {
        uint8_t *into = target + size_t(col) * tile * bytesPerPixel;
        const uint8_t *cell = gridded + size_t(col) * pitch * 4;
        if (bytesPerPixel == 4) // every alpha 255 on both sides
          std::memcpy(into, cell, size_t(tile) * 4);
        else
          Narrow(into, cell, tile);
      }
      from = wholeBytes;
    }
    if (from < rowBytes) { // the kept edge; none when the picture was whole tiles
      std::memcpy(target + from, strip, rowBytes - from);
      strip += rowBytes - from;
    }
  }
  MoveImage(workImage, picture);
  return true;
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
