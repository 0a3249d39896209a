#include "tilemap/tilehash.h"

#include "platform/imagelib.h"
#include "tilemap/squareshape.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL // the hash of a few hundred bytes is cheapest inlined
#include <xxhash.h>

namespace {

// The largest tile: 17 x 17 pixels of 4 bytes.
constexpr int largestTileBytes = 17 * 17 * 4;

const uint8_t *TileTop(const TileSquares &tiles, size_t index) {
  const size_t row = index / size_t(tiles.cols), col = index % size_t(tiles.cols);
  return tiles.top + int64_t(row) * tiles.pitch * tiles.stride + int64_t(col) * tiles.pitch * tiles.bytesPerPixel;
}

// The lines of a tile one after the other: the hash then reads one block of memory.
// The sizes are fixed at compile time, so each line is a few register moves rather than
// a call to copy a run of unknown length (which cost more than the hash itself).
template <int pitch, int bytesPerPixel> uint64_t HashSquare(const uint8_t *square, int64_t stride) {
  constexpr size_t lineBytes = size_t(pitch) * bytesPerPixel;
  alignas(64) uint8_t gathered[lineBytes * pitch];
  for (int line = 0; line < pitch; ++line, square += stride)
    std::memcpy(gathered + size_t(line) * lineBytes, square, lineBytes);
  return XXH3_64bits(gathered, sizeof gathered);
}

using SquareHasher = uint64_t (*)(const uint8_t *square, int64_t stride);

// The hasher for the tiles' size and depth: every tile size with and without grid, at
// 24 and 32 bits.
SquareHasher HasherFor(const TileSquares &tiles) {
  SquareHasher hash = nullptr;
  ForSquareShape(tiles.pitch, tiles.bytesPerPixel, [&hash]<int pitch, int bytesPerPixel>() {
    hash = HashSquare<pitch, bytesPerPixel>;
  });
  return hash;
}

uint64_t HashGathered(const TileSquares &tiles, const uint8_t *square) {
  if (const SquareHasher hash = HasherFor(tiles))
    return hash(square, tiles.stride);
  alignas(64) uint8_t gathered[largestTileBytes];
  const size_t lineBytes = size_t(tiles.pitch) * size_t(tiles.bytesPerPixel);
  for (int line = 0; line < tiles.pitch; ++line, square += tiles.stride)
    std::memcpy(gathered + size_t(line) * lineBytes, square, lineBytes);
  return XXH3_64bits(gathered, lineBytes * size_t(tiles.pitch));
}

} // namespace

TileSquares WholeTiles(int slot, int tileSize, int gridOn) {
  TileSquares tiles;
  if (!ImageExists(slot))
    return tiles;
  tiles.top = ImageRowConst(slot, 0);
  tiles.stride = ImageBytesPerLine(slot);
  tiles.bytesPerPixel = ImageDepth(slot) / 8;
  tiles.pitch = tileSize + gridOn;
  tiles.cols = ImageWidth(slot) / tiles.pitch;
  tiles.rows = ImageHeight(slot) / tiles.pitch;
  return tiles;
}

uint64_t HashTile(const TileSquares &tiles, size_t index) { return HashGathered(tiles, TileTop(tiles, index)); }

OwnedBytes<uint64_t> HashTiles(const TileSquares &tiles) {
  const size_t count = tiles.Count();
  OwnedBytes<uint64_t> hashes = AllocateArray<uint64_t>(std::max<size_t>(count, 1));
  if (!hashes)
    return hashes;
  // Along each row of tiles the lines of every tile are read in the order they lie.
  const int64_t squareBytes = int64_t(tiles.pitch) * tiles.bytesPerPixel;
  const SquareHasher hash = HasherFor(tiles);
  for (int row = 0; row < tiles.rows; ++row) {
    const uint8_t *square = tiles.top + int64_t(row) * tiles.pitch * tiles.stride;
    uint64_t *out = hashes.get() + size_t(row) * size_t(tiles.cols);
    for (int col = 0; col < tiles.cols; ++col, square += squareBytes)
      out[col] = hash ? hash(square, tiles.stride) : HashGathered(tiles, square);
  }
  return hashes;
}

namespace {

// Line by line, each a compare of a length fixed at compile time, which the compiler does
// in a few vector registers: with a call to compare a run of unknown length for every
// line, checking the copies in the view cost a tenth of a paint at zoom 1. fixedBytes 0:
// lines of `bytes`, a length known only at run time.
template <size_t fixedBytes>
bool SameLines(const uint8_t *left, int64_t leftStride, const uint8_t *right, int64_t rightStride, int lines,
               size_t bytes = fixedBytes) {
  for (int line = 0; line < lines; ++line, left += leftStride, right += rightStride)
    if (std::memcmp(left, right, fixedBytes ? fixedBytes : bytes) != 0)
      return false;
  return true;
}

} // namespace

bool SameTile(const TileSquares &one, size_t a, const TileSquares &other, size_t b) {
  if (one.pitch != other.pitch || one.bytesPerPixel != other.bytesPerPixel)
    return false;
  const uint8_t *left = TileTop(one, a), *right = TileTop(other, b);
  bool same = false;
  const bool known = ForSquareShape(one.pitch, one.bytesPerPixel, [&]<int pitch, int bytesPerPixel>() {
    same = SameLines<size_t(pitch) * bytesPerPixel>(left, one.stride, right, other.stride, pitch);
  });
  return known ? same
               : SameLines<0>(left, one.stride, right, other.stride, one.pitch,
                              size_t(one.pitch) * size_t(one.bytesPerPixel));
}
