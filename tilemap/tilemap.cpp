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
  OwnedBytes<int32_t> numbers = AllocateTileNumbers(WholeTileCount());
  if (!numbers)
    return numbers;
  for (int top = 0; top < tileRows; top += tileRowBand)
    GetWholeTileRows(top, std::min(tileRowBand, tileRows - top), numbers.get() + size_t(top) * size_t(tileCols));
  return numbers;
}

void GetWholeTileRows(int firstRow, int rowsInBand, int32_t *numbers) {
  // Hand-written for speed: when a row of numbers is a multiple of 4 KiB (a sheet 8192
  // pixels wide in 8 x 8 tiles), the band's rows share the cache's sets, and writing one
  // column of the band down them misses the cache at every cell: 3-4 times slower. The
  // cells go first into a small block whose rows lie in different sets (each row is five
  // cache lines long), and from there a row's stretch at a time into the band.
  constexpr int blockCols = 64;
  alignas(64) int32_t block[tileRowBand][blockCols + 16];
  const size_t cols = size_t(tileCols);
  for (int left = 0; left < tileCols; left += blockCols) {
    const int width = std::min(blockCols, tileCols - left);
    for (int col = 0; col < width; ++col) {
      const int32_t *const cells = &TileCell(left + col, firstRow);
      for (int row = 0; row < rowsInBand; ++row)
        block[row][col] = cells[row];
    }
    for (int row = 0; row < rowsInBand; ++row)
      std::copy_n(block[row], width, numbers + size_t(row) * cols + size_t(left));
  }
}

void SetWholeTileRows(int firstRow, int rowsInBand, const int32_t *numbers) {
  for (int col = 0; col < tileCols; ++col)
    for (int row = 0; row < rowsInBand; ++row)
      TileCell(col, firstRow + row) = numbers[size_t(row) * size_t(tileCols) + size_t(col)];
}
