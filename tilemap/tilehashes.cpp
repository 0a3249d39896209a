/*
 * Keeps a 64-bit hash of each whole tile of workImage and keeps it valid across tile moves. The
 * hashes count only for the shape they were computed for, so TileHashesKnown must agree before any
 * use. EnsureTileHashes reads the picture once. SwapTileHashes and ArrangeTileHashes move the
 * hashes along with the tiles, or drop them when they are not known.
 */
#include "tilemap/tilehashes.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/tilehash.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <utility>

OwnedBytes<uint64_t> tileHashes;
size_t tileHashCount;

namespace {

// What the hashes were computed for; any other shape of tiles needs them afresh.
struct Shape {
  int tileSize, pitch, cols, rows;
  bool operator==(const Shape &) const = default;
};
Shape hashedShape{};

Shape CurrentShape() { return {tileSize, CellPitch(), tileCols, tileRows}; }

} // namespace

bool TileHashesKnown() {
  // The stored count must also equal WholeTileCount, or a map of another size would index past the
  // hashes.
  return ImageExists(workImage) && hashedShape == CurrentShape() && tileHashes && tileHashCount == WholeTileCount();
}

void ForgetTileHashes() {
  tileHashes.reset();
  tileHashCount = 0;
}

uint64_t HashOfTile(int col, int row) {
  return HashTile(WholeTiles(workImage, tileSize, gridOn), size_t(row) * tileCols + col);
}

bool EnsureTileHashes() {
  if (TileHashesKnown())
    return true;
  // Stale hashes go first, so a failure below leaves none known.
  ForgetTileHashes();
  const TileSquares tiles = WholeTiles(workImage, tileSize, gridOn);
  if (tiles.Count() != WholeTileCount())
    return false; // a map that does not match the picture has no tiles to hash
  tileHashes = HashTiles(tiles);
  if (!tileHashes)
    return false;
  tileHashCount = tiles.Count();
  // The shape is set only after the hashes are in place, so a failed allocation never marks them
  // known.
  hashedShape = CurrentShape();
  return true;
}

void SwapTileHashes(int col, int row, int otherCol, int otherRow) {
  if (!TileHashesKnown()) {
    ForgetTileHashes();
    return;
  }
  std::swap(tileHashes[size_t(row) * tileCols + col], tileHashes[size_t(otherRow) * tileCols + otherCol]);
}

void ArrangeTileHashes(const int32_t *destination) {
  if (!TileHashesKnown()) {
    ForgetTileHashes();
    return;
  }
  // At least one slot, so zero tiles does not look like running out of memory.
  OwnedBytes<uint64_t> arranged = AllocateArray<uint64_t>(std::max<size_t>(tileHashCount, 1));
  if (!arranged) {
    ForgetTileHashes(); // computed afresh when next needed
    return;
  }
  // destination must send each index to a distinct slot below tileHashCount.
  for (size_t i = 0; i < tileHashCount; ++i)
    arranged[size_t(destination[i])] = tileHashes[i];
  tileHashes = std::move(arranged);
}
