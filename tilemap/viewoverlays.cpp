/*
 * Gives the canvas overlays what they read from the map and the picture: each whole tile's number,
 * and whether a tile copies the one under the pointer. PointAtTile and ToggleOverlay change the
 * shared pointedCol, pointedRow and overlays, then repaint through ShowViewOverlays. A copy is
 * found in two steps, equal entries in tileHashes and then equal pixels from SameTilePixels, so a
 * hash shared by different tiles never makes a copy.
 */
#include "tilemap/viewoverlays.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/overlays.h"
#include "platform/ui.h"
#include "platform/viewcontrols.h"
#include "tilemap/blockdrag.h"
#include "tilemap/tilehash.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"


static bool IsWholeTile(int col, int row) { return col >= 0 && col < tileCols && row >= 0 && row < tileRows; }

static int32_t NumberAt(int col, int row) { return IsWholeTile(col, row) ? TileCell(col, row) : -1; }

// Equal hashes first, then equal pixels: only a tile with the same pixels is a copy.
static bool IsCopy(int col, int row, int ofCol, int ofRow) {
  if ((col == ofCol && row == ofRow) || !TileHashesKnown())
    return false;
  // tileHashes holds one hash per whole tile in reading order, so (col, row) is at row * tileCols
  // + col.
  const size_t at = size_t(row) * tileCols + col, of = size_t(ofRow) * tileCols + ofCol;
  return tileHashes[at] == tileHashes[of] && SameTilePixels(col, row, ofCol, ofRow);
}

static bool IsCopyOfPointed(int col, int row) { return pointedCol >= 0 && IsCopy(col, row, pointedCol, pointedRow); }

int CountCopies(int col, int row) {
  if (!IsWholeTile(col, row) || !EnsureTileHashes())
    return 0;
  const uint64_t hash = tileHashes[size_t(row) * tileCols + col];
  int copies = 0;
  // The hash test screens out most tiles before IsCopy compares pixels; IsCopy refuses the tile
  // itself, so it is not counted.
  for (size_t i = 0; i < tileHashCount; ++i)
    if (tileHashes[i] == hash && IsCopy(int(i % size_t(tileCols)), int(i / size_t(tileCols)), col, row))
      ++copies;
  return copies;
}

void ShowViewOverlays() {
  ViewOverlays shown;
  if (ImageExists(workImage)) {
    // Copies are found by the tiles' hashes; without them (no memory) none is outlined.
    if (overlays & OverlayCopies)
      EnsureTileHashes();
    shown.flags = overlays;
    shown.pitch = CellPitch();
    shown.cols = tileCols;
    shown.rows = tileRows;
    shown.pictureWidth = ImageWidth(workImage);
    shown.pictureHeight = ImageHeight(workImage);
    shown.numberAt = NumberAt;
    shown.isCopy = IsCopyOfPointed;
  }
  ShowOverlays(ViewCanvas, shown);
  ShowSelection();
}

void ToggleOverlay(int flag) {
  overlays ^= flag;
  // With Copies off, the pointed tile is forgotten, so turning Copies on again outlines nothing
  // until the pointer moves.
  if (!(overlays & OverlayCopies))
    pointedCol = pointedRow = -1;
  ShowViewOverlays();
}

void PointAtTile(int x, int y) {
  const int side = CellPitch() * zoom;
  // Integer division truncates toward zero, so x = -5 with side 16 would give column 0; a negative
  // coordinate is made -1 so it matches no tile.
  const int col = x < 0 ? -1 : x / side, row = y < 0 ? -1 : y / side;
  const bool whole = ImageExists(workImage) && IsWholeTile(col, row);
  pointedCol = whole ? col : -1;
  pointedRow = whole ? row : -1;
  ShowViewOverlays();
}

bool SameTilePixels(int col, int row, int otherCol, int otherRow) {
  if (!ImageExists(workImage) || !IsWholeTile(col, row) || !IsWholeTile(otherCol, otherRow))
    return false;
  const TileSquares tiles = WholeTiles(workImage, tileSize, gridOn);
  // The picture's present grid must have the map's bounds. If the pitch or the picture changed
  // since the map was built, the same index would name another tile, so the answer is false.
  if (tiles.cols != tileCols || tiles.rows != tileRows)
    return false;
  return SameTile(tiles, size_t(row) * tileCols + col, tiles, size_t(otherRow) * tileCols + otherCol);
}
