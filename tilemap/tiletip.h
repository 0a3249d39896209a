// The tooltip of a tile on the canvas: where it stands, which tile stands there, and
// where that tile is at home.
#pragma once

#include <QString>

// "Tile (3, 2): number 17, moved from (5, 1)"; "…, at home" when the number is that of
// the position itself; a partial edge tile is "not numbered". Reads the tile map.
QString TileTipText(int col, int row);

// The pointer rested at canvas point (x, y): shows the tooltip of the tile there, kept
// while the pointer stays on that tile. Nothing without a picture or during a drag.
void ShowTileTip(int x, int y);

// What the tooltip adds while copies are shown: "; 5 copies", "; 1 copy", "; no copies".
QString CopiesText(int copies);
