#include "tilemap/blockmove.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/arrange.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <numeric>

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

bool MoveBlock(const TileBlock &block, int dx, int dy) {
  if ((dx == 0 && dy == 0) || !ImageExists(workImage) || !BlockFits(block, dx, dy))
    return false;
  const TileBlock area = Union(block, Moved(block, dx, dy));
  OwnedBytes<int32_t> numbers = AllocateTileNumbers(size_t(area.cols) * area.rows);
  const OwnedBytes<int32_t> destination = BlockDestinations(block, dx, dy);
  if (!numbers || !destination || !ArrangeTiles({destination.get(), WholeTileCount()}))
    return false;
  ArrangeTileHashes(destination.get());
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
