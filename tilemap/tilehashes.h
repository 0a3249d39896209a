// A hash of every whole tile's pixels, kept beside the picture so that copies of a tile
// are found without reading the picture again. The hashes move with their tiles: swaps,
// block moves and restores carry them along, and they are computed afresh only for a
// new picture or when the tiles changed shape (tile size, grid, number of tiles).
#pragma once

#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>

extern OwnedBytes<uint64_t> tileHashes; // one per whole tile in reading order (8 bytes a tile); none while unknown
extern size_t tileHashCount;            // how many tileHashes holds

// True while tileHashes holds the hashes of the tiles as they are now.
bool TileHashesKnown();

// Makes tileHashes known, reading the picture once when it is not. False when memory ran out.
bool EnsureTileHashes();

// Drops the hashes (a new picture).
void ForgetTileHashes();

// Called by the procedures that move tiles, after the tiles moved: the hashes follow,
// or are dropped when they were not known (so stale ones never come back).
void SwapTileHashes(int col, int row, int otherCol, int otherRow);
// Every whole tile i went to destination[i] (reading order).
void ArrangeTileHashes(const int32_t *destination);

// HashTile of the whole tile (col, row).
uint64_t HashOfTile(int col, int row);
