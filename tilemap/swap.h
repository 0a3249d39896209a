// Exchanging two tiles by dragging with the left mouse button on the canvas.
#pragma once

#include "tilemap/swapstep.h"

// Left button pressed at canvas position (x, y): records the tile under the pointer as
// the pressed tile and as the target, and marks it; the press is not yet a drag.
void CanvasPressed(int x, int y);

// Canvas pixels the pointer must move from the press (across plus down) before the press
// becomes a drag: the platform's drag distance or half a tile on screen, whichever is
// less, so that a slip of a pixel or two swaps nothing while at zoom 1 with 8x8 tiles a
// neighbour can still be reached. At least 1.
int DragThreshold();

// The pointer at (x, y) while a press is pending: once it has moved DragThreshold from
// the press, the press is a drag and the tile under the pointer becomes the target,
// marked as allowed or refused. Without a pending press nothing happens.
void CanvasDragged(int x, int y);

// Left button released at (x, y): exchanges the pressed tile with this one when they
// differ and the press became a drag (or the release lies DragThreshold from it); the
// drag and its marks end. Returns the exchange as a step of the history.
SwapStep CanvasReleased(int x, int y);

// Escape, the right button, undo or redo during a drag: nothing is exchanged, the marks
// go, all four drag variables are -1. Without a pending press nothing changes.
void CancelDrag();

// Exchanges the squares of two tiles in workImage and their cells in the tile map, and
// sets remapped. False, with nothing changed, when either is not a whole tile or memory
// for the copies could not be had.
bool SwapTiles(int fromCol, int fromRow, int toCol, int toRow);

// True when canvas point (x, y) lies far enough from the pending press to make it a drag
// (DragThreshold, counted across plus down on the picture as it is shown now).
bool FarFromPress(int x, int y);

// Moves toCol/toRow to the tile under canvas point (x, y) once the pending press has
// become a drag. True when the target changed, so its marks need drawing again.
bool FollowPointer(int x, int y);
