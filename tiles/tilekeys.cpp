/*
 * SortedTileKeys puts each tile's index under its masked hash and sorts; GroupEnd then scans one
 * run of equal hashes from its first key.
 */
#include "tiles/tilekeys.h"

#include <algorithm>

OwnedBytes<uint64_t> SortedTileKeys(const TileSquares &tiles) {
  OwnedBytes<uint64_t> keys = HashTiles(tiles);
  if (!keys)
    return keys;
  const size_t count = tiles.Count();
  for (size_t index = 0; index < count; ++index)
    keys[index] = KeyHash(keys[index]) | index;
  std::sort(keys.get(), keys.get() + count);
  return keys;
}

size_t GroupEnd(const uint64_t *keys, size_t first, size_t end) {
  const uint64_t hash = KeyHash(keys[first]);
  size_t last = first + 1;
  while (last < end && KeyHash(keys[last]) == hash)
    ++last;
  return last;
}
