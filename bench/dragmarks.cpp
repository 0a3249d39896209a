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
#include <algorithm>
#include <sys/resource.h>
#include <vector>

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

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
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

  const double load = LoadAverage();
  std::vector<double> withMarks, without;
  Measured marked, bare;
  for (int run = 0; run < 41; ++run) {
    const auto [one, floor] = MeasureAlternately(
        1, ShowMarks, paint, [] { EndDragFeedback(ViewCanvas); }, paint);
    withMarks.push_back(one.medianMs);
    without.push_back(floor.medianMs);
    marked.peakMiB = std::max(marked.peakMiB, one.peakMiB);
    marked.growthMiB = std::max(marked.growthMiB, one.growthMiB);
  }
  std::sort(withMarks.begin(), withMarks.end());
  std::sort(without.begin(), without.end());
  marked.medianMs = withMarks[withMarks.size() / 2];
  bare.medianMs = without[without.size() / 2];
  EndDragFeedback(ViewCanvas);
  PrintRow("paint 1280×1024 of the view at zoom 10 with the drag marks", QString("%1 × %1").arg(side), marked,
           "the same paint without marks", bare.medianMs, "≤ 1.2×", marked.medianMs <= 1.2 * bare.medianMs);
  PrintNote(QString("marks: 41 paints each, taking turns, load %1: with marks min %2 / median %3 / max %4 ms, "
                    "without min %5 / median %6 / max %7 ms")
                .arg(load, 0, 'f', 2)
                .arg(withMarks.front(), 0, 'f', 2)
                .arg(marked.medianMs, 0, 'f', 2)
                .arg(withMarks.back(), 0, 'f', 2)
                .arg(without.front(), 0, 'f', 2)
                .arg(bare.medianMs, 0, 'f', 2)
                .arg(without.back(), 0, 'f', 2));
  FreeImage(workImage);
}
