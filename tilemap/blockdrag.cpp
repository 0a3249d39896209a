/*
 * Turns pointer presses, drags, releases and Alt-arrow keys into a selection of whole tiles and
 * moves of that block. A press notes the tile under it in fromCol/fromRow and toCol/toRow.
 * Dragging updates the to-tile through FollowPointer, and the selection or the block's marks
 * follow it. A release moves the block by the difference through BlockStep::Move. dragKind tells
 * which gesture is under way, and SwapDrag doubles as the idle state. The selection lives in
 * shared globals, with selectionPitch recording the cell pitch it was made at.
 */
#include "tilemap/blockdrag.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/viewcontrols.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <algorithm>

namespace {

// The tile side on screen is pitch times zoom: with pitch 16 and zoom 2, x = 70 gives 70 / 32 = 2.
int TileUnder(int coordinate) { return coordinate / (CellPitch() * zoom); }

bool Contains(const TileBlock &block, int col, int row) {
  return col >= block.col && col < block.col + block.cols && row >= block.row && row < block.row + block.rows;
}

void SetSelection(const TileBlock &block) {
  selectionCol = block.col;
  selectionRow = block.row;
  selectionCols = block.cols;
  selectionRows = block.rows;
  // Recording the pitch lets ShowSelection drop a selection made under another grid or tile mode.
  selectionPitch = CellPitch();
  ShowSelection();
}

// The whole tiles of the rectangle between two tiles; partial edge tiles are left out.
void SelectBetween(int col, int row, int otherCol, int otherRow) {
  // The rectangle is clipped to the whole tiles: with tileCols 10, cols 10 and 7 give left 7 and
  // right 9. A rectangle lying wholly on partial edge tiles ends with left > right and selects
  // nothing.
  const int left = std::max(std::min(col, otherCol), 0), right = std::min(std::max(col, otherCol), tileCols - 1);
  const int top = std::max(std::min(row, otherRow), 0), bottom = std::min(std::max(row, otherRow), tileRows - 1);
  if (left > right || top > bottom)
    SetSelection(TileBlock());
  else
    SetSelection({left, top, right - left + 1, bottom - top + 1});
}

void EndPress() {
  // Resetting to SwapDrag makes the next press and drag default to the single-tile drag.
  CancelDrag();
  dragKind = SwapDrag;
  EndDragFeedback(ViewCanvas);
}

// A press that selects or moves the block: pending like a tile's press, a drag only once
// the pointer went far enough from it.
void StartPress(int kind, int x, int y) {
  dragKind = kind;
  fromCol = toCol = TileUnder(x);
  fromRow = toRow = TileUnder(y);
  pressX = x;
  pressY = y;
  pressZoom = zoom;
  // BlockReleased moves the block only once dragStarted has become nonzero, so a click inside the
  // selection moves nothing.
  dragStarted = 0;
  edgeTicks = 0;
}

void ShowBlockDrag() {
  const TileBlock block = Selection();
  const int dx = toCol - fromCol, dy = toRow - fromRow;
  // A zero offset is always drawn as fitting, since the block already stands there.
  ShowBlockMarks(ViewCanvas, block.col, block.row, block.col + dx, block.row + dy, block.cols, block.rows, CellPitch(),
                 dx == 0 && dy == 0 ? true : BlockFits(block, dx, dy));
}

// Scrolls the view as little as it takes to show the selected block, or as much of it as fits.
void ScrollToSelection() {
  const int side = CellPitch() * zoom;
  const int left = selectionCol * side, top = selectionRow * side;
  const int right = left + selectionCols * side, bottom = top + selectionRows * side;
  // If the block's end lies past the view, the view slides until the end shows. Taking the minimum
  // with the start then wins when the block is larger than the view. For example, with a view of
  // 100 at offset 0, a block spanning 80..160 gives 60, while one spanning 20..300 gives 20.
  auto along = [](int offset, int size, int first, int last) {
    if (last > offset + size)
      offset = last - size;
    return std::min(offset, first);
  };
  const int offsetX = std::max(0, ScrollerOffsetX(ViewScroller)), offsetY = std::max(0, ScrollerOffsetY(ViewScroller));
  ScrollScrollerTo(ViewScroller, along(offsetX, ScrollerViewWidth(ViewScroller), left, right),
                   along(offsetY, ScrollerViewHeight(ViewScroller), top, bottom));
}

} // namespace

TileBlock Selection() { return {selectionCol, selectionRow, selectionCols, selectionRows}; }

void ClearSelection() {
  selectionCol = selectionRow = selectionCols = selectionRows = 0;
  ShowSelectionFrame(ViewCanvas, 0, 0, 0, 0, CellPitch());
}

void ShowSelection() {
  // A selection goes when the pitch changed, when it no longer fits the whole tiles, or when the
  // picture is gone.
  if (selectionCols > 0 && (selectionPitch != CellPitch() || !BlockFits(Selection(), 0, 0) || !ImageExists(workImage)))
    selectionCols = selectionRows = 0;
  ShowSelectionFrame(ViewCanvas, selectionCol, selectionRow, selectionCols, selectionRows, CellPitch());
}

// Moves the selected block and the selection standing on it, showing the sheet after.
static BlockStep MoveSelectedBlock(int dx, int dy) {
  const TileBlock block = Selection();
  if ((dx == 0 && dy == 0) || !BlockFits(block, dx, dy))
    return BlockStep();
  BlockStep step = BlockStep::Move(block, dx, dy);
  // The selection follows only a move that actually happened, so a move that fails for lack of
  // memory leaves the selection in place.
  if (step.Finish()) {
    SetSelection({block.col + dx, block.row + dy, block.cols, block.rows});
    RefreshView();
    UpdateControls();
  }
  return step;
}

void SelectPressed(int x, int y) {
  if (!ImageExists(workImage))
    return;
  StartPress(SelectDrag, x, y);
  SelectBetween(fromCol, fromRow, toCol, toRow);
}

void PlainPressed(int x, int y) {
  if (selectionCols > 0 && Contains(Selection(), TileUnder(x), TileUnder(y))) {
    StartPress(BlockDrag, x, y);
    ShowBlockDrag();
    return;
  }
  if (selectionCols > 0)
    ClearSelection();
  dragKind = SwapDrag;
  CanvasPressed(x, y);
}

void PointerDragged(int x, int y) {
  if (dragKind == SwapDrag) {
    CanvasDragged(x, y);
    return;
  }
  if (!FollowPointer(x, y))
    return;
  if (dragKind == SelectDrag)
    SelectBetween(fromCol, fromRow, toCol, toRow);
  else
    ShowBlockDrag();
}

BlockStep BlockReleased(int x, int y) {
  // The release point is applied first, so the offset includes the last movement.
  PointerDragged(x, y);
  const int dx = toCol - fromCol, dy = toRow - fromRow;
  const bool moveBlock = dragKind == BlockDrag && fromCol != -1 && dragStarted;
  EndPress();
  return moveBlock ? MoveSelectedBlock(dx, dy) : BlockStep();
}

void CancelOrClearSelection() {
  // Cancelling a selection drag also drops the partial selection it was growing.
  if (fromCol != -1 && dragKind == SelectDrag)
    ClearSelection();
  if (fromCol != -1 || dragKind != SwapDrag)
    EndPress();
  else if (selectionCols > 0)
    ClearSelection();
  else
    CancelDrag();
}

BlockStep NudgeSelection(int dx, int dy) {
  // Nudges are ignored while a press is pending or when nothing is selected.
  if (fromCol != -1 || selectionCols == 0)
    return BlockStep();
  BlockStep step = MoveSelectedBlock(dx, dy);
  if (step.Finish())
    ScrollToSelection();
  return step;
}

void SelectBlock(const TileBlock &block) { SetSelection(block); }
