#include "image/view.h"

#include "app/ids.h"
#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tilemap/viewoverlays.h"

#include <algorithm>
#include <cmath>

constexpr int minZoom = 1;
constexpr int maxZoom = 10;
constexpr int notch = 120; // wheel units of one click of a common mouse wheel

QString ZoomText(int factor) { return QString("Zoom: %1x%1").arg(factor); }

void RefreshView() {
  zoom = std::clamp(zoom, minZoom, maxZoom);
  if (!ImageExists(workImage))
    return;
  const int viewWidth = ImageWidth(workImage) * zoom, viewHeight = ImageHeight(workImage) * zoom;
  if (ScrollerInnerWidth(ViewScroller) != viewWidth)
    SetScrollerInnerWidth(ViewScroller, viewWidth);
  if (ScrollerInnerHeight(ViewScroller) != viewHeight)
    SetScrollerInnerHeight(ViewScroller, viewHeight);
  ShowPicture(ViewCanvas, workImage, zoom);
  ShowViewOverlays();
  SetStatusText(1, ZoomText(zoom));
}

int WheelNotches(int rotation) {
  if (rotation == 0)
    return 0;
  const int direction = rotation > 0 ? 1 : -1;
  if (std::abs(rotation) >= notch) { // a whole click, or several in one message: one step
    wheelRemainder = 0;
    return direction;
  }
  if (wheelRemainder * direction < 0)
    wheelRemainder = 0;
  wheelRemainder += rotation;
  if (std::abs(wheelRemainder) < notch)
    return 0;
  wheelRemainder -= direction * notch;
  return direction;
}

int AnchoredOffset(int offset, int pointer, int oldZoom, int newZoom, int maxOffset) {
  const int point = offset + pointer; // in the enlarged picture, before the step
  const int pixel = point >= 0 ? point / oldZoom : -((-point + oldZoom - 1) / oldZoom);
  const int inside = point - pixel * oldZoom; // 0 .. oldZoom - 1
  const int after = pixel * newZoom + inside * newZoom / oldZoom;
  return std::clamp(after - pointer, 0, std::max(0, maxOffset));
}

void WheelStep(int rotation, int x, int y) { ZoomAt(WheelNotches(rotation), x, y); }

void ZoomAt(int steps, int x, int y) {
  if (steps == 0)
    return;
  const int oldZoom = std::clamp(zoom, minZoom, maxZoom);
  const int offsetX = ScrollerOffsetX(ViewScroller), offsetY = ScrollerOffsetY(ViewScroller);
  zoom = oldZoom + steps;
  RefreshView();
  if (!ImageExists(workImage))
    return;
  ScrollScrollerTo(ViewScroller, AnchoredOffset(offsetX, x, oldZoom, zoom, ScrollerMaxX(ViewScroller)),
                   AnchoredOffset(offsetY, y, oldZoom, zoom, ScrollerMaxY(ViewScroller)));
}

int EdgeScrollStep(int ticks, int viewSize, int depth, int band) {
  constexpr double ticksPerSecond = 30, rampSeconds = 2, slowest = 0.1;
  const double top = double(viewSize) / ticksPerSecond; // one view length a second
  const double ramp = slowest + (1 - slowest) * std::min(1.0, ticks / (rampSeconds * ticksPerSecond));
  const double pull = double(std::clamp(depth, 1, std::max(1, band))) / std::max(1, band);
  return std::max(1, int(std::lround(top * ramp * pull)));
}

namespace {

// Which way the edge under the pointer pulls along one axis, and how hard.
struct EdgePull {
  int direction = 0; // -1 towards the start, 1 towards the end, 0 none
  int depth = 0;     // pixels into the band, 1 at its inner side
  int band = 1;
};

// Along one axis of the visible part [first, first + size), for a pointer at position and
// a view scrolled to offset of max.
EdgePull PullAt(int position, int first, int size, int offset, int max) {
  EdgePull pull;
  pull.band = std::max(1, std::min(viewEdgeBand, size / 4));
  if (position < first + pull.band && offset > 0) {
    pull.direction = -1;
    pull.depth = first + pull.band - position;
  } else if (position >= first + size - pull.band && offset < max) {
    pull.direction = 1;
    pull.depth = position - (first + size - pull.band) + 1;
  }
  return pull;
}

} // namespace

void ScrollAtViewEdge(int x, int y) {
  if (fromCol == -1 || fromRow == -1 || !dragStarted || !ImageExists(workImage)) {
    edgeTicks = 0;
    return;
  }
  const int offsetX = std::max(0, ScrollerOffsetX(ViewScroller)), offsetY = std::max(0, ScrollerOffsetY(ViewScroller));
  const int width = CanvasVisibleWidth(ViewCanvas), height = CanvasVisibleHeight(ViewCanvas);
  const EdgePull alongX = PullAt(x, CanvasVisibleLeft(ViewCanvas), width, offsetX, ScrollerMaxX(ViewScroller));
  const EdgePull alongY = PullAt(y, CanvasVisibleTop(ViewCanvas), height, offsetY, ScrollerMaxY(ViewScroller));
  if (alongX.direction == 0 && alongY.direction == 0) {
    edgeTicks = 0;
    return;
  }
  const int ticks = edgeTicks++;
  const int stepX = alongX.direction * EdgeScrollStep(ticks, width, alongX.depth, alongX.band);
  const int stepY = alongY.direction * EdgeScrollStep(ticks, height, alongY.depth, alongY.band);
  ScrollScrollerTo(ViewScroller, offsetX + stepX, offsetY + stepY);
}
