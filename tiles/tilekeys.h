// Whole tiles sorted by their hashes: one 64-bit key a tile, the top of its hash above its
// index in reading order, so that sorting the keys brings tiles with the same hash
// together, each group in reading order. Tiles whose keys share the hash part are the
// same tile unless SameTile says otherwise.
#pragma once

#include "platform/allocation.h"
#include "tilemap/tilehash.h"

#include <cstdint>

constexpr int keyIndexBits = 24; // a 32767 x 32767 picture holds 4095 x 4095 tiles of 8 x 8
constexpr uint64_t keyIndexMask = (uint64_t(1) << keyIndexBits) - 1;
constexpr uint64_t keyTakenBit = uint64_t(1) << keyIndexBits; // for the matching: the tile is taken
constexpr uint64_t keyHashMask = ~((keyTakenBit << 1) - 1);

inline size_t KeyIndex(uint64_t key) { return size_t(key & keyIndexMask); }
inline uint64_t KeyHash(uint64_t key) { return key & keyHashMask; }

// The sorted keys of tiles: Count() of them (at least one allocated). Empty when memory
// ran out.
OwnedBytes<uint64_t> SortedTileKeys(const TileSquares &tiles);

// The end of the group of keys that begins at first: the first key after it with another
// hash part, or end.
size_t GroupEnd(const uint64_t *keys, size_t first, size_t end);
