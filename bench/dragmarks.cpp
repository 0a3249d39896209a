#include "bench/dragmarks.h"

#include "app/ids.h"
#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tilemap/tilemap.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace {

constexpr int side = 16384, factor = 10;

constexpr int tileOnScreen = 16 * factor;
// The 1280 x 1024 of the canvas that a large window shows, in the middle of the sheet.
const QRect area((side * factor - 1280) / 2, (side * factor - 1024) / 2, 1280, 1024);

// Both marks stand in the painted part, the target refused: its cross is the most the
// marks ever draw.
void ShowMarks() {
  const QPoint first = area.topLeft() / tileOnScreen + QPoint(1, 1);
  ShowDragMarks(ViewCanvas, first.x(), first.y(), first.x() + 4, first.y() + 3, 16, false);
}

} // namespace

void BenchDragMarks() {
  AdoptImage(workImage, TileSheet(side, side));
  tileSize = 16;
  gridOn = 0;
  InitTileMap();
  zoom = factor;
  RefreshView();
  // Painted by the canvas itself, as the window system would have it painted.
  QWidget *canvas = ControlWidget(ViewCanvas);
  QImage target(area.size(), QImage::Format_RGB32);
  const auto paint = [&] { canvas->render(&target, QPoint(), QRegion(area)); };
  ShowMarks();
  paint();
  const QImage seen = target.copy();
  EndDragFeedback(ViewCanvas);
  paint();
  if (seen == target)
    PrintNote("marks: the marks did not show in the painted part");

  // Paints taking turns, so that neither gains from going second.
  const auto [marked, bare] = MeasureAlternately(
      41, ShowMarks, paint, [] { EndDragFeedback(ViewCanvas); }, paint);
  EndDragFeedback(ViewCanvas);
  PrintRow("paint 1280×1024 of the view at zoom 10 with the drag marks", QString("%1 × %1").arg(side), marked,
           "the same paint without marks", bare, "≤ 1.2×", marked.medianMs <= 1.2 * bare.medianMs);
  FreeImage(workImage);
}
