#include "tilemap/blockmove.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/arrange.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace {

bool Contains(const TileBlock &block, int col, int row) {
  return col >= block.col && col < block.col + block.cols && row >= block.row && row < block.row + block.rows;
}

TileBlock Moved(const TileBlock &block, int dx, int dy) { return {block.col + dx, block.row + dy, block.cols, block.rows}; }

// The smallest block holding both.
TileBlock Union(const TileBlock &a, const TileBlock &b) {
  const int col = std::min(a.col, b.col), row = std::min(a.row, b.row);
  return {col, row, std::max(a.col + a.cols, b.col + b.cols) - col, std::max(a.row + a.rows, b.row + b.rows) - row};
}

// Calls visit(col, row, destinationCol, destinationRow) for every tile that moves, in
// reading order of where it stands.
template <typename Visit> void ForEachMove(const TileBlock &block, int dx, int dy, Visit visit) {
  const TileBlock target = Moved(block, dx, dy), area = Union(block, target);
  // The cells the block leaves, in reading order: the next one a covered tile fills.
  int leftCol = block.col, leftRow = block.row;
  auto nextLeft = [&] {
    while (Contains(target, leftCol, leftRow))
      if (++leftCol == block.col + block.cols) {
        leftCol = block.col;
        ++leftRow;
      }
  };
  for (int row = area.row; row < area.row + area.rows; ++row)
    for (int col = area.col; col < area.col + area.cols; ++col) {
      if (Contains(block, col, row)) {
        visit(col, row, col + dx, row + dy);
      } else if (Contains(target, col, row)) {
        nextLeft();
        visit(col, row, leftCol, leftRow);
        if (++leftCol == block.col + block.cols) {
          leftCol = block.col;
          ++leftRow;
        }
      }
    }
}

bool Overlap(const TileBlock &a, const TileBlock &b) {
  return a.col < b.col + b.cols && b.col < a.col + a.cols && a.row < b.row + b.rows && b.row < a.row + a.rows;
}

// Two blocks apart exchange tile for tile, which is exchanging the two rectangles of
// pixels line by line through one line of scratch: each byte read and written once, in
// the order it lies in memory (the cycles ArrangeTiles follows would take every tile
// apart into its short lines). In a 32-bit picture every place keeps its own alpha.
bool ExchangeApart(const TileBlock &block, int dx, int dy) {
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const int pixels = block.cols * pitch;
  const OwnedBytes<uint8_t> line = AllocateArray<uint8_t>(size_t(pixels) * bytes);
  if (!line)
    return false;
  for (int y = 0; y < block.rows * pitch; ++y) {
    uint8_t *a = ImageRow(workImage, block.row * pitch + y) + size_t(block.col) * pitch * bytes;
    uint8_t *b = ImageRow(workImage, (block.row + dy) * pitch + y) + size_t(block.col + dx) * pitch * bytes;
    std::memcpy(line.get(), a, size_t(pixels) * bytes);
    CopyColours(a, bytes, b, bytes, pixels);
    CopyColours(b, bytes, line.get(), bytes, pixels);
  }
  return true;
}

} // namespace

bool BlockFits(const TileBlock &block, int dx, int dy) {
  auto inside = [](const TileBlock &b) {
    return b.cols > 0 && b.rows > 0 && b.col >= 0 && b.row >= 0 && b.col + b.cols <= tileCols &&
           b.row + b.rows <= tileRows;
  };
  return inside(block) && inside(Moved(block, dx, dy));
}

OwnedBytes<int32_t> BlockDestinations(const TileBlock &block, int dx, int dy) {
  if (!BlockFits(block, dx, dy))
    return {};
  const size_t count = WholeTileCount();
  OwnedBytes<int32_t> destination = AllocateTileNumbers(count);
  if (!destination)
    return destination;
  std::iota(destination.get(), destination.get() + count, 0);
  ForEachMove(block, dx, dy, [&](int col, int row, int toCol, int toRow) {
    destination[size_t(row) * tileCols + col] = int32_t(size_t(toRow) * tileCols + toCol);
  });
  return destination;
}

// The hashes of the tiles follow them, as the numbers do.
static void MoveTileHashes(const TileBlock &block, int dx, int dy) {
  if (!TileHashesKnown()) {
    ForgetTileHashes();
    return;
  }
  std::vector<std::pair<size_t, uint64_t>> moved; // destination and hash, for the tiles that move
  try {
    moved.reserve(size_t(block.cols) * block.rows * 2);
  } catch (const std::bad_alloc &) {
    ForgetTileHashes();
    return;
  }
  ForEachMove(block, dx, dy, [&](int col, int row, int toCol, int toRow) {
    moved.emplace_back(size_t(toRow) * tileCols + toCol, tileHashes[size_t(row) * tileCols + col]);
  });
  for (const auto &[at, hash] : moved)
    tileHashes[at] = hash;
}

bool MoveBlock(const TileBlock &block, int dx, int dy) {
  if ((dx == 0 && dy == 0) || !ImageExists(workImage) || !BlockFits(block, dx, dy))
    return false;
  const TileBlock area = Union(block, Moved(block, dx, dy));
  OwnedBytes<int32_t> numbers = AllocateTileNumbers(size_t(area.cols) * area.rows);
  if (!numbers)
    return false;
  if (!Overlap(block, Moved(block, dx, dy))) {
    if (!ExchangeApart(block, dx, dy))
      return false;
    MoveTileHashes(block, dx, dy);
  } else {
    const OwnedBytes<int32_t> destination = BlockDestinations(block, dx, dy);
    if (!destination || !ArrangeTiles({destination.get(), WholeTileCount()}))
      return false;
    MoveTileHashes(block, dx, dy);
  }
  // The numbers of the area as they stood, then each laid where its tile went.
  for (int row = 0; row < area.rows; ++row)
    for (int col = 0; col < area.cols; ++col)
      numbers[size_t(row) * area.cols + col] = TileCell(area.col + col, area.row + row);
  ForEachMove(block, dx, dy, [&](int col, int row, int toCol, int toRow) {
    TileCell(toCol, toRow) = numbers[size_t(row - area.row) * area.cols + (col - area.col)];
  });
  remapped = 1;
  return true;
}
