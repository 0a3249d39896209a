// Moving a rectangular block of whole tiles to another place of the sheet.
//
// The block lands at its target, every tile keeping its place within the block. Where
// the target does not overlap the block, the two blocks exchange places tile for tile;
// where it does, the tiles the target covers fill the cells the block left, both taken
// in reading order. Tile numbers in the map move with their tiles.
#pragma once

#include "platform/allocation.h"

#include <cstdint>

struct TileBlock {
  int col = 0, row = 0;   // the top left tile
  int cols = 0, rows = 0; // tiles across and down; 0 for no block
  bool operator==(const TileBlock &) const = default;
};

// True when block and block moved by (dx, dy) both lie within the whole tiles.
bool BlockFits(const TileBlock &block, int dx, int dy);

// Where every whole tile goes (indices in reading order) when block moves by (dx, dy):
// WholeTileCount() entries, the tiles outside the block and its target staying. Empty
// when memory ran out or the move does not fit.
OwnedBytes<int32_t> BlockDestinations(const TileBlock &block, int dx, int dy);

// Moves block by (dx, dy) in workImage and the map, and sets remapped. False, with
// nothing changed, when the move does not fit, is no move (0, 0), or memory ran out.
// Moving the landed block back by (-dx, -dy) undoes it exactly.
bool MoveBlock(const TileBlock &block, int dx, int dy);
