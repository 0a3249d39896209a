// Moving a block of whole tiles as a step of the history. The record keeps only the
// block, the offset and remapped before it: undo moves the landed block back by the
// opposite offset, which puts every tile where it stood; redo moves it again.
#pragma once

#include "tilemap/blockmove.h"

#include <cstddef>

class BlockStep {
public:
  BlockStep() = default; // no move: nothing to file

  // Moves block by (dx, dy) with MoveBlock and keeps what undoing that needs.
  static BlockStep Move(const TileBlock &block, int dx, int dy);

  bool Finish() const { return moved; }
  bool Kept() const { return kept; }
  bool Undo();
  bool Redo();
  size_t Bytes() const { return sizeof(BlockStep); }

private:
  TileBlock block;
  int dx = 0, dy = 0;
  int remappedBefore = 0;
  bool moved = false, kept = false;
};
