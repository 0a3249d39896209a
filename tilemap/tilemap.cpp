#include "tilemap/tilemap.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/pixelmemory.h"

#include <algorithm>

std::vector<int32_t> tileMap;
int tileCols;
int tileRows;

void ReserveTileMap(size_t count) {
  if (tileMap.capacity() >= count)
    return;
  std::vector<int32_t>().swap(tileMap); // the old cells go before the new ones are had
  tileMap.reserve(count);
  PreferLargePages(tileMap.data(), count * sizeof(int32_t));
}

static void SizeTileMap(int cols, int rows) {
  tileCols = cols;
  tileRows = rows;
  const size_t count = size_t(cols + 1) * size_t(rows + 1);
  ReserveTileMap(count);
  tileMap.assign(count, 0);
}

void CreateStartTileMap() { SizeTileMap(1, 1); }

void InitTileMap() {
  const int pitch = CellPitch();
  SizeTileMap(ImageWidth(workImage) / pitch, ImageHeight(workImage) / pitch);
  for (int col = 0; col < tileCols; ++col) // the numbers in reading order, written column by column
    for (int row = 0; row < tileRows; ++row)
      TileCell(col, row) = row * tileCols + col;
  remapped = 1;
}

bool MapFitsPicture() {
  const int pitch = CellPitch();
  return tileCols * pitch <= ImageWidth(workImage) && tileRows * pitch <= ImageHeight(workImage);
}

bool IsFreshTileMap() {
  for (int col = 0; col <= tileCols; ++col)
    for (int row = 0; row <= tileRows; ++row)
      if (TileCell(col, row) != (col < tileCols && row < tileRows ? row * tileCols + col : 0))
        return false;
  return true;
}

size_t WholeTileCount() { return size_t(tileCols) * size_t(tileRows); }

OwnedBytes<int32_t> AllocateTileNumbers(size_t count) {
  OwnedBytes<int32_t> numbers = AllocateArray<int32_t>(std::max<size_t>(count, 1));
  if (numbers)
    PreferLargePages(numbers.get(), count * sizeof(int32_t)); // read at random when they are destinations
  return numbers;
}

OwnedBytes<int32_t> WholeTileNumbers() {
  const size_t cols = size_t(tileCols);
  OwnedBytes<int32_t> numbers = AllocateTileNumbers(WholeTileCount());
  if (!numbers)
    return numbers;
  for (int top = 0; top < tileRows; top += tileRowBand) {
    const int bottom = std::min(tileRows, top + tileRowBand);
    for (int col = 0; col < tileCols; ++col)
      for (int row = top; row < bottom; ++row)
        numbers[size_t(row) * cols + size_t(col)] = TileCell(col, row);
  }
  return numbers;
}

void SetWholeTileRows(int firstRow, int rowsInBand, const int32_t *numbers) {
  for (int col = 0; col < tileCols; ++col)
    for (int row = 0; row < rowsInBand; ++row)
      TileCell(col, firstRow + row) = numbers[size_t(row) * size_t(tileCols) + size_t(col)];
}
