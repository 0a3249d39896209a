// The overlays the user turns on over the view (tile lines, numbers, moved tiles,
// copies): what they show comes from the map and the picture as they are when painted.
#pragma once

// Turns one overlay (an OverlayFlag) on or off and shows the overlays as they are now.
void ToggleOverlay(int flag);

// Hands the canvas the overlays that are on, with the tile grid of this moment. Called
// by RefreshView, so every change to the sheet, the zoom or the tiles shows in them.
void ShowViewOverlays();

// The pointer moved onto the whole tile at canvas point (x, y), or off the whole tiles
// (x < 0): its copies are outlined while the Copies overlay is on.
void PointAtTile(int x, int y);

// True when the whole tiles (col, row) and (otherCol, otherRow) hold the same bytes
// (SameTile). False for any position that is not a whole tile.
bool SameTilePixels(int col, int row, int otherCol, int otherRow);

// How many other whole tiles hold exactly the pixels of whole tile (col, row); 0 for a
// partial tile.
int CountCopies(int col, int row);
