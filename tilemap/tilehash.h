// Telling tiles apart by their pixels: a 64-bit hash of every whole tile of a picture,
// and a comparison of the pixels of two tiles.
//
// A tile is the square of cellPitch x cellPitch pixels that tile moves take along: with
// a grid, the line to its right and below it is part of it. Only whole tiles count;
// partial tiles at the right and bottom edge have no hash. Every byte of every pixel
// counts, alpha included in a 32-bit picture.
#pragma once

#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>

// The whole tiles of the picture in an image slot at a tile size and grid, numbered in
// reading order. The picture must stay unchanged while they are used.
struct TileSquares {
  const uint8_t *top = nullptr; // row 0 of the picture
  int64_t stride = 0;           // bytes from one row to the next
  int bytesPerPixel = 0;        // 3 or 4
  int pitch = 0;                // tileSize + gridOn
  int cols = 0;                 // whole tiles across
  int rows = 0;                 // whole tiles down
  size_t Count() const { return size_t(cols) * size_t(rows); }
};

// The whole tiles of the image in slot at tileSize (8 or 16) with or without the grid
// (gridOn 0 or 1); no tiles when the slot is empty.
TileSquares WholeTiles(int slot, int tileSize, int gridOn);

// The hash of tile index (in reading order). Tiles with the same pixels have the same
// hash, within a picture and between pictures of the same depth.
uint64_t HashTile(const TileSquares &tiles, size_t index);

// HashTile of every whole tile in reading order, one pass over the picture: Count()
// values (8 bytes a tile), at least one allocated. Empty when memory ran out.
OwnedBytes<uint64_t> HashTiles(const TileSquares &tiles);

// True when tile a of one and tile b of other hold the same bytes; tiles of pictures of
// different depth or pitch are never the same.
bool SameTile(const TileSquares &one, size_t a, const TileSquares &other, size_t b);
