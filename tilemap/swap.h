// Exchanging two tiles by dragging with the left mouse button on the canvas.
#pragma once

#include "tilemap/swapstep.h"

// Left button pressed at canvas position (x, y): records the tile under the pointer as
// the pressed tile and as the target, and marks it.
void CanvasPressed(int x, int y);

// The pointer at (x, y) while a press is pending: the tile under it becomes the target,
// marked as allowed or refused. Without a pending press nothing happens.
void CanvasDragged(int x, int y);

// Left button released at (x, y): exchanges the pressed tile with this one when they
// differ; the drag and its marks end. Returns the exchange as a step of the history.
SwapStep CanvasReleased(int x, int y);

// Escape during a drag: nothing is exchanged, the marks go, all four drag variables are -1.
void CancelDrag();

// Exchanges the squares of two tiles in workImage and their cells in the tile map, and
// sets remapped. False, with nothing changed, when either is not a whole tile or memory
// for the copies could not be had.
bool SwapTiles(int fromCol, int fromRow, int toCol, int toRow);
