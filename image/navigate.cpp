/*
 * Moves the view over the enlarged picture through the scroller: jumps to its edges, drags it with
 * the pointer, and zooms to the largest whole factor that fits. panX and panY hold the last
 * pointer point of a pan and are -1 while no pan is on.
 */
#include "image/navigate.h"

#include "app/ids.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/ui.h"

#include <algorithm>

void ShowPictureEdge(int horizontal, int vertical) {
  const auto place = [](int direction, int offset, int max) {
    return direction < 0 ? 0 : direction > 0 ? std::max(0, max) : std::max(0, offset);
  };
  ScrollScrollerTo(ViewScroller, place(horizontal, ScrollerOffsetX(ViewScroller), ScrollerMaxX(ViewScroller)),
                   place(vertical, ScrollerOffsetY(ViewScroller), ScrollerMaxY(ViewScroller)));
}

void PanPressed(int x, int y) {
  panX = x;
  panY = y;
}

void PanMoved(int x, int y) {
  if (panX == -1 || panY == -1)
    return;
  // The scroll bars stop at the picture's edges: what they cannot take is lost, so a
  // pointer brought back grabs the picture where it now is.
  ScrollScrollerTo(ViewScroller, std::max(0, ScrollerOffsetX(ViewScroller)) - (x - panX),
                   std::max(0, ScrollerOffsetY(ViewScroller)) - (y - panY));
  panX = x;
  panY = y;
}

void PanReleased() { panX = panY = -1; }

int FittingZoom(int pictureWidth, int pictureHeight, int width, int height) {
  if (pictureWidth <= 0 || pictureHeight <= 0)
    return 1;
  // Integer division rounds down, so a 100 x 50 picture in a 450 x 300 view gives min(4, 6) = 4.
  return std::clamp(std::min(width / pictureWidth, height / pictureHeight), 1, 10);
}

void ZoomToFit() {
  if (!ImageExists(workImage))
    return;
  const int fit = FittingZoom(ImageWidth(workImage), ImageHeight(workImage), ScrollerRoomWidth(ViewScroller),
                              ScrollerRoomHeight(ViewScroller));
  // ZoomAt gets the step from the current zoom, clamped to 1..10, to the fitting one.
  ZoomAt(fit - std::clamp(zoom, 1, 10), ScrollerViewWidth(ViewScroller) / 2, ScrollerViewHeight(ViewScroller) / 2);
}
