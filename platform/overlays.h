// The overlays of the view: tile lines, tile numbers, moved tiles and copies, painted
// over the enlarged picture like the drag marks, never into it.
#pragma once

#include "platform/zoompaint.h"

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <utility>
#include <vector>

class QImage;

enum OverlayFlag {
  OverlayLines = 1,   // a thin dashed line along every tile edge
  OverlayNumbers = 2, // the map's number inside every tile where it fits
  OverlayMoved = 4,   // every whole tile whose number is not at home tinted
  OverlayCopies = 8,  // the copies of one tile outlined
};

// What the overlays show. The map and the copies are read through the two procedures
// while painting, so the overlays always show the state of that moment.
struct ViewOverlays {
  int flags = 0;                          // OverlayFlag values; 0: nothing is drawn, nothing is read
  int pitch = 0;                          // picture pixels from one tile origin to the next
  int cols = 0, rows = 0;                 // whole tiles across and down
  int pictureWidth = 0, pictureHeight = 0; // picture pixels
  int32_t (*numberAt)(int col, int row) = nullptr; // the map's number of a whole tile
  bool (*isCopy)(int col, int row) = nullptr;      // true for a tile to outline as a copy
};

// The tint of the moved tiles, laid on the lines of the view as PaintZoomed builds them
// (its hook), so that it costs one blend per picture row shown rather than per screen
// line. A copy per paint; it keeps the moved tiles of the last row of tiles it saw.
class MovedTint {
public:
  MovedTint(const ViewOverlays &overlays, int zoom, int scale)
      : overlays(overlays), side(overlays.pitch * zoom * scale), zoomScale(zoom * scale) {}
  void operator()(int sourceY, uint32_t *line, int left, int right);

private:
  ViewOverlays overlays;
  int side, zoomScale;
  int spansRow = -1, spansLeft = 0, spansRight = 0;
  std::vector<std::pair<int, int>> spans; // view columns [first, end) of moved tiles in spansRow
};

// Tile lines are drawn on tiles at least this many canvas pixels across.
constexpr int overlayLineMinSide = 8;

// The overlays laid on each line of the view as PaintZoomed writes it (its written hook),
// while that line is still in the cache: the tile lines, then the copies' outlines. At
// zoom 1 the lines of 16-pixel tiles touch every cache line of the view, and a pass of
// their own over a view larger than the cache cost more than the rest of the overlays.
// area: the device pixels painted; covered gets the flags of the overlays the hook draws.
ViewLineHook LineOverlays(const ViewOverlays &overlays, int zoom, int scale, const QRect &area, int &covered);

// Draws the overlays but the tint (MovedTint lays that) over out, which holds the canvas from origin on (device pixels);
// zoom canvas pixels to a picture pixel and scale device pixels to a canvas pixel. Only
// the tiles within out are looked at.
void PaintOverlays(QImage &out, QPoint origin, int zoom, int scale, const ViewOverlays &overlays);

// The whole tile under canvas point (x, y) at zoom, or false for none.
bool OverlayTileAt(const ViewOverlays &overlays, int zoom, QPoint at, int &col, int &row);
