#include "tilemap/tilehashes.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/tilemap.h"

#include <cstring>
#include <new>

std::vector<uint64_t> tileHashes;

namespace {

// What the hashes were computed for; any other shape of tiles needs them afresh.
struct Shape {
  int tileSize, pitch, cols, rows;
  bool operator==(const Shape &) const = default;
};
Shape hashedShape{};

Shape CurrentShape() { return {tileSize, CellPitch(), tileCols, tileRows}; }

constexpr uint64_t multiplier = 0x9E3779B97F4A7C15ull;

// Folds one line of a tile (its colours as 8-byte words) into h. Hand-written: the
// standard library has no hash that can be fed line by line, and this one keeps the
// whole sheet's hashing within reach of one read of the picture (bench/ measures it).
inline uint64_t Fold(uint64_t h, const uint8_t *line, int bytes, uint64_t keep) {
  int i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, line + i, 8);
    h = (h ^ (word & keep)) * multiplier;
    h ^= h >> 29;
  }
  if (i < bytes) {
    uint64_t word = 0;
    std::memcpy(&word, line + i, size_t(bytes - i));
    h = (h ^ (word & keep)) * multiplier;
    h ^= h >> 29;
  }
  return h;
}

// Alpha belongs to the place, not to the tile: in 4-byte pixels it is left out.
constexpr uint64_t colourBytes = 0x00FFFFFF00FFFFFFull;

} // namespace

bool TileHashesKnown() {
  return ImageExists(workImage) && hashedShape == CurrentShape() && tileHashes.size() == WholeTileCount();
}

void ForgetTileHashes() {
  tileHashes.clear();
  tileHashes.shrink_to_fit();
}

uint64_t HashOfTile(int col, int row) {
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const uint64_t keep = bytes == 4 ? colourBytes : ~uint64_t(0);
  uint64_t h = uint64_t(tileSize) * multiplier;
  for (int y = 0; y < tileSize; ++y)
    h = Fold(h, ImageRowConst(workImage, row * pitch + y) + size_t(col) * pitch * bytes, tileSize * bytes, keep);
  return h ^ (h >> 32);
}

// The picture is read row by row, each row folded into the hashes of its row of tiles.
bool EnsureTileHashes() {
  if (TileHashesKnown())
    return true;
  ForgetTileHashes();
  try {
    tileHashes.assign(WholeTileCount(), 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const uint64_t keep = bytes == 4 ? colourBytes : ~uint64_t(0);
  const size_t cellBytes = size_t(pitch) * bytes;
  for (int row = 0; row < tileRows; ++row) {
    uint64_t *hashes = tileHashes.data() + size_t(row) * tileCols;
    for (int col = 0; col < tileCols; ++col)
      hashes[col] = uint64_t(tileSize) * multiplier;
    for (int y = 0; y < tileSize; ++y) {
      const uint8_t *line = ImageRowConst(workImage, row * pitch + y);
      for (int col = 0; col < tileCols; ++col)
        hashes[col] = Fold(hashes[col], line + col * cellBytes, tileSize * bytes, keep);
    }
    for (int col = 0; col < tileCols; ++col)
      hashes[col] ^= hashes[col] >> 32;
  }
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
  std::vector<uint64_t> arranged;
  try {
    arranged.resize(tileHashes.size());
  } catch (const std::bad_alloc &) {
    ForgetTileHashes(); // computed afresh when next needed
    return;
  }
  for (size_t i = 0; i < tileHashes.size(); ++i)
    arranged[size_t(destination[i])] = tileHashes[i];
  tileHashes.swap(arranged);
}
