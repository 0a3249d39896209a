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

void WheelStep(int rotation, int x, int y) {
  const int step = WheelNotches(rotation);
  if (step == 0)
    return;
  const int oldZoom = std::clamp(zoom, minZoom, maxZoom);
  const int offsetX = ScrollerOffsetX(ViewScroller), offsetY = ScrollerOffsetY(ViewScroller);
  zoom += step;
  RefreshView();
  if (!ImageExists(workImage))
    return;
  ScrollScrollerTo(ViewScroller, AnchoredOffset(offsetX, x, oldZoom, zoom, ScrollerMaxX(ViewScroller)),
                   AnchoredOffset(offsetY, y, oldZoom, zoom, ScrollerMaxY(ViewScroller)));
}

int EdgeScrollStep(int ticks) {
  constexpr int ticksPerSecond = 30, firstStep = 4, greatestStep = 1024;
  const double step = firstStep * std::exp2(double(ticks) / ticksPerSecond);
  return step >= greatestStep ? greatestStep : int(step);
}

// -1 towards the start, 1 towards the end, 0: along one axis of the visible part
// [first, first + size), for a pointer at position and a view scrolled to offset of max.
static int EdgeDirection(int position, int first, int size, int offset, int max) {
  const int band = std::min(viewEdgeBand, size / 4);
  if (position < first + band && offset > 0)
    return -1;
  if (position >= first + size - band && offset < max)
    return 1;
  return 0;
}

void ScrollAtViewEdge(int x, int y) {
  if (fromCol == -1 || fromRow == -1 || !ImageExists(workImage)) {
    edgeTicks = 0;
    return;
  }
  const int offsetX = std::max(0, ScrollerOffsetX(ViewScroller)), offsetY = std::max(0, ScrollerOffsetY(ViewScroller));
  const int towardsX = EdgeDirection(x, CanvasVisibleLeft(ViewCanvas), CanvasVisibleWidth(ViewCanvas), offsetX,
                                     ScrollerMaxX(ViewScroller));
  const int towardsY = EdgeDirection(y, CanvasVisibleTop(ViewCanvas), CanvasVisibleHeight(ViewCanvas), offsetY,
                                     ScrollerMaxY(ViewScroller));
  if (towardsX == 0 && towardsY == 0) {
    edgeTicks = 0;
    return;
  }
  const int step = EdgeScrollStep(edgeTicks++);
  ScrollScrollerTo(ViewScroller, offsetX + towardsX * step, offsetY + towardsY * step);
}
