/*
 * Turns a canvas point into the tile under it and words that tile's tooltip from the tile map.
 * ShowTileTip divides the point by the zoomed cell pitch and gets the text from TileTipText. It
 * adds the copy count only when the Copies overlay is on and the tile is whole, then hands the
 * canvas the tile's rectangle cut at the picture's edge.
 */
#include "tilemap/tiletip.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/overlays.h"
#include "platform/ui.h"
#include "platform/viewcontrols.h"
#include "tilemap/viewoverlays.h"
#include "tilemap/tilemap.h"

#include <algorithm>

QString TileTipText(int col, int row) {
  const QString where = QString("Tile (%1, %2): ").arg(col).arg(row);
  if (col < 0 || row < 0 || col >= tileCols || row >= tileRows)
    return where + "partial edge tile, not numbered";
  const int64_t number = TileCell(col, row);
  const QString what = where + QString("number %1, ").arg(number);
  if (number < 0 || number >= int64_t(WholeTileCount()))
    return what + "not a tile of this sheet";
  // A number n is at home at column n % tileCols, row n / tileCols: with 10 columns, number 17 is
  // at home at (7, 1). The range test above keeps this from naming a place off the sheet.
  const int homeCol = int(number % tileCols), homeRow = int(number / tileCols);
  if (homeCol == col && homeRow == row)
    return what + "at home";
  return what + QString("moved from (%1, %2)").arg(homeCol).arg(homeRow);
}

QString CopiesText(int copies) {
  if (copies == 0)
    return "; no copies";
  return copies == 1 ? QString("; 1 copy") : QString("; %1 copies").arg(copies);
}

void ShowTileTip(int x, int y) {
  const bool pressPending = fromCol != -1 && fromRow != -1;
  if (!ImageExists(workImage) || pressPending || x < 0 || y < 0) {
    ShowCanvasTip(ViewCanvas, x, y, QString(), 0, 0, 0, 0);
    return;
  }
  const int side = CellPitch() * zoom;
  const int col = x / side, row = y / side;
  // Cut at the picture's edge: at side 32 with a zoomed width of 80, column 2 would end at 96 but
  // ends at 80, so its rectangle is 16 wide.
  const int right = std::min((col + 1) * side, ImageWidth(workImage) * zoom);
  const int bottom = std::min((row + 1) * side, ImageHeight(workImage) * zoom);
  QString text = TileTipText(col, row);
  if ((overlays & OverlayCopies) && col < tileCols && row < tileRows)
    text += CopiesText(CountCopies(col, row));
  ShowCanvasTip(ViewCanvas, x, y, text, col * side, row * side, right - col * side,
                bottom - row * side);
}
