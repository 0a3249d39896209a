#include "tilemap/blockstep.h"

#include "app/state.h"
#include "platform/allocation.h"
#include "tilemap/blockdrag.h"

BlockStep BlockStep::Move(const TileBlock &block, int dx, int dy) {
  BlockStep step;
  step.block = block;
  step.dx = dx;
  step.dy = dy;
  step.remappedBefore = remapped;
  step.kept = MayAllocate(); // a record of a few bytes, asked for like any other
  step.moved = MoveBlock(block, dx, dy);
  return step;
}

// The selection stands on the block where undo or redo puts it, as it did after the move.
bool BlockStep::Undo() {
  if (!MoveBlock({block.col + dx, block.row + dy, block.cols, block.rows}, -dx, -dy))
    return false;
  remapped = remappedBefore;
  SelectBlock(block);
  return true;
}

bool BlockStep::Redo() {
  if (!MoveBlock(block, dx, dy))
    return false;
  SelectBlock({block.col + dx, block.row + dy, block.cols, block.rows});
  return true;
}
