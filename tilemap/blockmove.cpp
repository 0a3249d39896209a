#include "tilemap/blockmove.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/arrange.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <cstdlib>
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

// A block moved straight down or up by dy over the tiles it covers: the covered rows of
// tiles fill the rows it left, column for column, so the lines of the column band it
// sweeps turn round by dy tile rows. Each line goes once to its place along the cycles
// of that turn, through one line of scratch.
bool TurnLines(const TileBlock &block, int dy) {
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const int pixels = block.cols * pitch, top = std::min(block.row, block.row + dy) * pitch;
  const int count = (block.rows + std::abs(dy)) * pitch, shift = (dy * pitch + count) % count;
  const OwnedBytes<uint8_t> line = AllocateArray<uint8_t>(size_t(pixels) * bytes);
  if (!line)
    return false;
  auto at = [&](int index) { return ImageRow(workImage, top + index) + size_t(block.col) * pitch * bytes; };
  const int cycles = std::gcd(count, shift);
  for (int start = 0; start < cycles; ++start) {
    std::memcpy(line.get(), at(start), size_t(pixels) * bytes);
    int place = start;
    for (;;) {
      const int from = (place - shift + count) % count; // the line that comes to place
      if (from == start)
        break;
      CopyColours(at(place), bytes, at(from), bytes, pixels);
      place = from;
    }
    CopyColours(at(place), bytes, line.get(), bytes, pixels);
  }
  return true;
}

// A block moved straight left or right by dx: in every row of tiles the covered tiles
// fill the cells it left in their order, so each line of the span it sweeps turns round
// by dx tiles, through that line copied aside.
bool TurnWithinLines(const TileBlock &block, int dx) {
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const int span = (block.cols + std::abs(dx)) * pitch, shift = (dx * pitch + span) % span;
  const OwnedBytes<uint8_t> line = AllocateArray<uint8_t>(size_t(span) * bytes);
  if (!line)
    return false;
  for (int y = block.row * pitch; y < (block.row + block.rows) * pitch; ++y) {
    uint8_t *first = ImageRow(workImage, y) + size_t(std::min(block.col, block.col + dx)) * pitch * bytes;
    std::memcpy(line.get(), first, size_t(span) * bytes);
    CopyColours(first + size_t(shift) * bytes, bytes, line.get(), bytes, span - shift);
    CopyColours(first, bytes, line.get() + size_t(span - shift) * bytes, bytes, shift);
  }
  return true;
}

// Moves the pixels of the block and of the tiles it covers; false, with nothing moved,
// when scratch could not be had.
bool MovePixels(const TileBlock &block, int dx, int dy) {
  if (!Overlap(block, Moved(block, dx, dy)))
    return ExchangeApart(block, dx, dy);
  if (dx == 0)
    return TurnLines(block, dy);
  if (dy == 0)
    return TurnWithinLines(block, dx);
  // Diagonally onto itself: the covered tiles and the cells left are L-shapes that do
  // not pair up line by line; the tiles go along the cycles of the arrangement.
  const OwnedBytes<int32_t> destination = BlockDestinations(block, dx, dy);
  return destination && ArrangeTiles({destination.get(), WholeTileCount()});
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
  if (!MovePixels(block, dx, dy))
    return false;
  MoveTileHashes(block, dx, dy);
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
