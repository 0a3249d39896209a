// The application state: every procedure reads and writes these globals directly.
#pragma once

#include <cstdint>

extern int32_t gridColor; // colour of inserted grid lines, red + green * 256 + blue * 65536
extern int32_t backColor; // background of the view, constant for the run
extern int zoom;          // 1..10, screen pixels per picture pixel
extern int tileSize;      // 8 or 16, edge of a tile in pixels without grid
extern int gridOn;        // 0 or 1; 1 while workImage carries the grid; also the grid line's width
extern int remapped;      // 0 or 1; 1 while restoring the tile order is offered
extern int fromCol;       // tile column under the last left press on the canvas, -1 for none
extern int fromRow;       // tile row under the last left press on the canvas, -1 for none
extern int toCol;         // tile column a release would take now, -1 while no press is pending
extern int toRow;         // tile row a release would take now, -1 while no press is pending
extern int pressX;        // canvas pixels where the pending press was, at pressZoom; -1 for none
extern int pressY;
extern int pressZoom;     // the zoom at that press
extern int dragStarted;   // 0 or 1; 1 once the pointer of the pending press moved far enough to drag
extern int panX;          // view pixels where a pan last had the pointer, -1 while no pan is on
extern int panY;
extern int quitRequested; // 0 or 1; set by the close event, ends the event loop
extern int dragKind;      // DragKind: what the pending left press does
extern int selectionCol;  // the selected block of whole tiles: its top left tile column, 0 for none
extern int selectionRow;  // its top left tile row, 0 for none
extern int selectionCols; // tiles across, 0 while nothing is selected
extern int selectionRows; // tiles down, 0 while nothing is selected
extern int selectionPitch; // CellPitch() when the selection was made; another pitch ends it
extern int overlays;      // OverlayFlag bits of the overlays shown over the view; 0 at start
extern int pointedCol;    // whole tile column under the pointer while copies are shown, -1 for none
extern int pointedRow;    // its row, -1 for none

// What smooth wheels and the drag's scrolling at the view's edges carry from one event to the next.
extern int wheelRemainder; // -119..119, wheel units of smaller messages not yet a zoom step
extern int edgeTicks;      // drag ticks in a row that found the pointer at an edge of the view

enum DragKind {
  SwapDrag,   // a plain press outside the selection: one tile is swapped
  SelectDrag, // Shift and a press: a rectangle of tiles is selected
  BlockDrag,  // a plain press inside the selection: the block is moved
};

// The scalars a step of the history may change: its undo sets them as they were before
// it, its redo as they were after it.
struct SheetFlags {
  int tileSize = 16, gridOn = 0, remapped = 0;
  bool operator==(const SheetFlags &) const = default;
};
inline SheetFlags CurrentSheetFlags() { return {tileSize, gridOn, remapped}; }
inline void SetSheetFlags(const SheetFlags &flags) {
  tileSize = flags.tileSize;
  gridOn = flags.gridOn;
  remapped = flags.remapped;
}

// Distance in pixels between neighbouring tile origins in workImage: 8, 9, 16 or 17.
inline int CellPitch() { return tileSize + gridOn; }

// Image slots.
constexpr int workImage = 19;  // the picture as edited; 24 bits after loading, 32 after a grid operation
constexpr int viewImage = 20;  // unused: the canvas paints the enlarged view straight from workImage
constexpr int gridImage = 21;  // scratch of a grid operation
constexpr int tileImage = 22;  // scratch: one tile
constexpr int swapImageA = 23; // scratch of a swap: the tile pressed on
constexpr int swapImageB = 24; // scratch of a swap: the tile released on

// Sets every scalar to its start value.
void SetStartState();
