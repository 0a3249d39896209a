/*
 * Defines the application's global scalars, whose meanings and ranges are given in state.h, and
 * SetStartState, which gives each of them its first value. Until it runs, they hold zero.
 */
#include "app/state.h"

#include "platform/colour.h"

int32_t gridColor;
int32_t backColor;
int zoom;
int tileSize;
int gridOn;
int remapped;
int fromCol;
int fromRow;
int toCol;
int toRow;
int pressX;
int pressY;
int pressZoom;
int dragStarted;
int panX;
int panY;
int quitRequested;
int dragKind;
int selectionCol;
int selectionRow;
int selectionCols;
int selectionRows;
int selectionPitch;
int overlays;
int pointedCol;
int pointedRow;
int wheelRemainder;
int edgeTicks;

// The value -1 marks no press, no pan and no pointed tile. A tile size of 16 matches the combo's
// default item. The colours are packed from red, green and blue.
void SetStartState() {
  gridColor = PackColour(255, 0, 255);
  backColor = PackColour(128, 128, 128);
  zoom = 1;
  quitRequested = 0;
  dragKind = SwapDrag;
  selectionCol = selectionRow = selectionCols = selectionRows = selectionPitch = 0;
  overlays = 0;
  pointedCol = -1;
  pointedRow = -1;
  gridOn = 0;
  tileSize = 16;
  remapped = 0;
  fromCol = -1;
  fromRow = -1;
  toCol = -1;
  toRow = -1;
  pressX = -1;
  pressY = -1;
  pressZoom = 1;
  dragStarted = 0;
  panX = -1;
  panY = -1;
  wheelRemainder = 0;
  edgeTicks = 0;
}
