// Selecting a block of whole tiles with Shift and the left button, moving it by dragging
// a press inside it or by Alt and the arrow keys, and the plain drag that swaps one tile.
#pragma once

#include "tilemap/blockmove.h"
#include "tilemap/blockstep.h"

// The selected block; cols 0 while nothing is selected.
TileBlock Selection();

// Forgets the selection and its frame (a new picture).
void ClearSelection();

// Shows the selection's frame; a selection whose tiles changed shape (a grid or a tile
// mode went in or out since it was made) or no longer lie within the whole tiles goes.
void ShowSelection();

// Shift and the left button pressed at canvas point (x, y): a new selection starts on
// the whole tile there (none on a partial edge tile), and grows as the pointer moves.
void SelectPressed(int x, int y);

// The left button pressed alone at (x, y): inside the selection the block's drag starts;
// elsewhere the selection goes and the single-tile drag starts.
void PlainPressed(int x, int y);

// The pointer at (x, y) while the button is held: the selection grows to it, the
// block's frame follows it keeping the grab point, or the tile drag follows it.
void PointerDragged(int x, int y);

// The button released at (x, y) after a Shift press or a press inside the selection: the
// selection is made, or the block moves there when it fits, the selection with it.
// Returns the move as a step of the history.
BlockStep BlockReleased(int x, int y);

// Escape or a lost release: a drag pending is cancelled, nothing moved; without a drag,
// Escape clears the selection.
void CancelOrClearSelection();

// Alt and an arrow: the selected block moves one tile by (dx, dy) when it stays within
// the whole tiles, and the view scrolls to keep it in sight. Returns the move as a step.
BlockStep NudgeSelection(int dx, int dy);

// Selects block (undo and redo of a block move put the selection on the block).
void SelectBlock(const TileBlock &block);
