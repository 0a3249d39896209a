#include "tilemap/swap.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/viewcontrols.h"
#include "tilemap/tilehashes.h"
#include "tilemap/swapstep.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

// The tile column or row under a canvas coordinate at the pitch and zoom of this moment.
static int TileUnder(int coordinate) { return coordinate / (CellPitch() * zoom); }

static bool IsWholeTile(int col, int row) { return col >= 0 && col < tileCols && row >= 0 && row < tileRows; }

// Marks the pressed tile and the one a release would take; a target that SwapTiles would
// refuse is marked so. Nothing is drawn without a picture.
static void ShowDrag() {
  if (!ImageExists(workImage))
    return;
  const bool sameTile = fromCol == toCol && fromRow == toRow;
  const bool allowed = sameTile || (IsWholeTile(fromCol, fromRow) && IsWholeTile(toCol, toRow));
  ShowDragMarks(ViewCanvas, fromCol, fromRow, toCol, toRow, CellPitch(), allowed);
}

// No press is pending any more: the drag variables are -1 and the marks go.
static void EndPress() {
  fromCol = fromRow = toCol = toRow = -1;
  pressX = pressY = -1;
  dragStarted = 0;
  EndDragFeedback(ViewCanvas);
}

void CanvasPressed(int x, int y) {
  fromCol = TileUnder(x);
  fromRow = TileUnder(y);
  toCol = fromCol;
  toRow = fromRow;
  pressX = x;
  pressY = y;
  pressZoom = zoom;
  dragStarted = 0;
  edgeTicks = 0;
  ShowDrag();
}

int DragThreshold() { return std::max(1, std::min(DragStartDistance(), CellPitch() * zoom / 2)); }

// Measured on the picture as it is shown now: a zoom step during the press moves the
// pressed point on the canvas as much as the pointer, which has not moved over the picture.
bool FarFromPress(int x, int y) {
  const int64_t pressedX = int64_t(pressX) * zoom / std::max(1, pressZoom);
  const int64_t pressedY = int64_t(pressY) * zoom / std::max(1, pressZoom);
  return std::abs(x - pressedX) + std::abs(y - pressedY) >= DragThreshold();
}

bool FollowPointer(int x, int y) {
  const bool pressPending = fromCol != -1 && fromRow != -1;
  if (!pressPending)
    return false;
  if (!dragStarted && !FarFromPress(x, y))
    return false;
  dragStarted = 1;
  if (TileUnder(x) == toCol && TileUnder(y) == toRow)
    return false;
  toCol = TileUnder(x);
  toRow = TileUnder(y);
  return true;
}

void CanvasDragged(int x, int y) {
  if (FollowPointer(x, y))
    ShowDrag();
}

SwapStep CanvasReleased(int x, int y) {
  toCol = TileUnder(x);
  toRow = TileUnder(y);
  const bool pressPending = fromCol != -1 && fromRow != -1;
  const bool dragged = pressPending && (dragStarted || FarFromPress(x, y));
  SwapStep swap;
  if (dragged && (fromCol != toCol || fromRow != toRow)) {
    swap = SwapStep::Exchange(fromCol, fromRow, toCol, toRow);
    RefreshView();
    UpdateControls();
  }
  EndPress();
  return swap;
}

void CancelDrag() {
  if (fromCol != -1 || fromRow != -1)
    EndPress();
}

// Only whole tiles are exchanged: a partial tile at the right or bottom edge would hand
// the whole tile black where it does not fit, and its number to a spare cell from which
// restoring can never bring it home.
bool SwapTiles(int fromCol, int fromRow, int toCol, int toRow) {
  if (!ImageExists(workImage) || !IsWholeTile(fromCol, fromRow) || !IsWholeTile(toCol, toRow))
    return false;
  const int pitch = CellPitch();
  // Both squares are copied before either is drawn; each holds its grid lines, if any.
  const bool copied = GrabImage(swapImageA, workImage, fromCol * pitch, fromRow * pitch, pitch, pitch) &&
                      GrabImage(swapImageB, workImage, toCol * pitch, toRow * pitch, pitch, pitch);
  if (copied) {
    DrawImage(workImage, swapImageA, toCol * pitch, toRow * pitch);
    DrawImage(workImage, swapImageB, fromCol * pitch, fromRow * pitch);
    std::swap(TileCell(fromCol, fromRow), TileCell(toCol, toRow));
    SwapTileHashes(fromCol, fromRow, toCol, toRow);
    remapped = 1;
  }
  FreeImage(swapImageA);
  FreeImage(swapImageB);
  return copied;
}
