#include "tilemap/swapstep.h"

#include "app/state.h"
#include "platform/allocation.h"
#include "tilemap/swap.h"

SwapStep SwapStep::Exchange(int fromCol, int fromRow, int toCol, int toRow) {
  SwapStep step;
  step.fromCol = fromCol;
  step.fromRow = fromRow;
  step.toCol = toCol;
  step.toRow = toRow;
  step.remappedBefore = remapped;
  step.kept = MayAllocate(); // a record of a few bytes, asked for like any other
  step.exchanged = SwapTiles(fromCol, fromRow, toCol, toRow);
  return step;
}

bool SwapStep::Undo() {
  if (!SwapTiles(fromCol, fromRow, toCol, toRow))
    return false;
  remapped = remappedBefore;
  return true;
}

bool SwapStep::Redo() { return SwapTiles(fromCol, fromRow, toCol, toRow); } // sets remapped
