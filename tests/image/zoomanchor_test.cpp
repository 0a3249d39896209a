// A wheel step keeps the picture pixel under the pointer where it was; small wheel
// messages add up to whole notches.
#include "app/ids.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <vector>

using ZoomAnchor = AppTest;

namespace {

// Floor division: the picture pixel of an enlarged-picture coordinate, also left of it.
int PixelOf(int coordinate, int factor) {
  return coordinate >= 0 ? coordinate / factor : -((-coordinate + factor - 1) / factor);
}

Event WheelAt(int rotation, QPoint pointer) {
  Event event = WheelTurned(rotation);
  event.x = pointer.x();
  event.y = pointer.y();
  return event;
}

// The picture pixel under a point of the view, read from where the canvas stands in it.
QPoint FlooredPixelUnder(QPoint pointer) {
  const QPoint canvas = ControlWidget(ViewCanvas)->pos();
  return QPoint(PixelOf(pointer.x() - canvas.x(), zoom), PixelOf(pointer.y() - canvas.y(), zoom));
}

} // namespace

// One axis: the pixel under the pointer before, (offset + pointer) / old, must be under it
// after, (result + pointer) / new, whenever some offset within the range shows it there.
TEST(AnchoredOffsetArithmetic, EveryZoomPairKeepsThePixelUnderThePointerWithinTheRange) {
  constexpr int view = 600;
  struct Picture {
    const char *name;
    int side; // picture pixels along the axis
  };
  for (const Picture picture : {Picture{"smaller than the view", 50}, Picture{"larger than the view", 2000}})
    for (int oldZoom = 1; oldZoom <= 10; ++oldZoom)
      for (int newZoom = 1; newZoom <= 10; ++newZoom)
        for (int pointer : {0, view / 2, view - 1}) {
          const int oldMax = picture.side * oldZoom - view, newMax = picture.side * newZoom - view;
          // The view's edge where it stands: centred when the picture is smaller, else at
          // the start, the middle and the end of the scroll range.
          std::vector<int> offsets = {-(view - picture.side * oldZoom) / 2};
          if (oldMax > 0)
            offsets = {0, oldMax / 2 + 3, oldMax};
          for (int offset : offsets) {
            SCOPED_TRACE(testing::Message() << picture.name << " zoom " << oldZoom << "->" << newZoom << " pointer "
                                            << pointer << " offset " << offset);
            const int result = AnchoredOffset(offset, pointer, oldZoom, newZoom, newMax);
            ASSERT_GE(result, 0);
            ASSERT_LE(result, std::max(0, newMax));
            const int before = PixelOf(offset + pointer, oldZoom), after = PixelOf(result + pointer, newZoom);
            // Scroll offsets that would show pixel before under the pointer.
            const int first = before * newZoom - pointer, last = first + newZoom - 1;
            if (last >= 0 && first <= std::max(0, newMax)) {
              ASSERT_EQ(after, before);
            }
          }
        }
}

TEST(AnchoredOffsetArithmetic, TheCaseOfTheReport) {
  // At 1 -> 2 with the pointer on picture point (300, 200) of a view scrolled to the top
  // left, the point stays under the pointer: the view scrolls by as much.
  EXPECT_EQ(AnchoredOffset(0, 300, 1, 2, 5000), 300);
  EXPECT_EQ(AnchoredOffset(0, 200, 1, 2, 5000), 200);
  // Inside a block of 10 the pointer keeps its place: 7 of 10 becomes 6 of 9.
  EXPECT_EQ(AnchoredOffset(100, 57, 10, 9, 5000), 15 * 9 + 6 - 57);
  // A view that cannot scroll stays at 0; one that would pass its end stops there.
  EXPECT_EQ(AnchoredOffset(-40, 10, 2, 3, -20), 0);
  EXPECT_EQ(AnchoredOffset(900, 599, 3, 4, 1000), 1000);
}

TEST_F(ZoomAnchor, WheelStepsInTheRealViewKeepThePixelUnderThePointer) {
  struct Case {
    const char *name;
    QSize picture;
  };
  // Each axis on its own: the anchor holds along an axis in which the enlarged picture is
  // larger than the view; along one in which it is smaller the picture stands centred.
  const std::vector<Case> cases = {{"smaller than the view", QSize(60, 40)},
                                   {"larger than the view", QSize(900, 700)},
                                   {"wider than the view, lower", QSize(900, 30)},
                                   {"narrower than the view, taller", QSize(50, 700)}};
  for (const Case &c : cases) {
    OpenPicture(PatternPicture(c.picture.width(), c.picture.height()));
    const QSize view = Scroller()->viewport()->size();
    const std::vector<QPoint> pointers = {QPoint(0, 0), QPoint(view.width() - 1, 0), QPoint(0, view.height() - 1),
                                          QPoint(view.width() - 1, view.height() - 1),
                                          QPoint(view.width() / 2, view.height() / 2)};
    for (const QPoint pointer : pointers)
      for (int direction : {120, -120})
        for (int step = 0; step < 9; ++step) {
          SCOPED_TRACE(testing::Message() << c.name << " pointer " << pointer.x() << "," << pointer.y() << " zoom "
                                          << zoom << (direction > 0 ? " in" : " out"));
          const QPoint before = FlooredPixelUnder(pointer);
          Feed(WheelAt(direction, pointer));
          PumpToolkit();
          const QPoint after = FlooredPixelUnder(pointer);
          const QSize canvas = ControlWidget(ViewCanvas)->size(), shown = Scroller()->viewport()->size();
          const QScrollBar *bars[2] = {Scroller()->horizontalScrollBar(), Scroller()->verticalScrollBar()};
          const int pixelBefore[2] = {before.x(), before.y()}, pixelAfter[2] = {after.x(), after.y()};
          const int at[2] = {pointer.x(), pointer.y()};
          const bool fits[2] = {canvas.width() <= shown.width(), canvas.height() <= shown.height()};
          for (int axis = 0; axis < 2; ++axis) {
            // Scroll offsets that would show the pixel under the pointer again.
            const int first = pixelBefore[axis] * zoom - at[axis], last = first + zoom - 1;
            if (!fits[axis] && last >= 0 && first <= bars[axis]->maximum()) {
              EXPECT_EQ(pixelAfter[axis], pixelBefore[axis]) << "axis " << axis;
            }
            const int canvasAt[2] = {ControlWidget(ViewCanvas)->x(), ControlWidget(ViewCanvas)->y()};
            const int canvasSize[2] = {canvas.width(), canvas.height()}, viewSize[2] = {shown.width(), shown.height()};
            if (fits[axis]) {
              EXPECT_NEAR(canvasAt[axis], (viewSize[axis] - canvasSize[axis]) / 2, 1)
                  << "not centred along axis " << axis;
            }
          }
        }
  }
}

TEST_F(ZoomAnchor, LargePictureInTheMiddleKeepsItsPixelAtEveryStep) {
  OpenPicture(PatternPicture(900, 700));
  const QPoint middle(Scroller()->viewport()->width() / 2, Scroller()->viewport()->height() / 2);
  Feed(WheelAt(120, middle));
  Scroller()->horizontalScrollBar()->setValue(Scroller()->horizontalScrollBar()->maximum() / 2);
  Scroller()->verticalScrollBar()->setValue(Scroller()->verticalScrollBar()->maximum() / 2);
  const QPoint pixel = FlooredPixelUnder(middle);
  for (int rotation : {120, 120, 120, 120, 120, 120, 120, 120, 120, -120, -120, -120, -120, -120, -120, -120, -120}) {
    Feed(WheelAt(rotation, middle));
    ASSERT_EQ(FlooredPixelUnder(middle), pixel) << "at zoom " << zoom;
  }
  EXPECT_EQ(zoom, 2);
}

TEST_F(ZoomAnchor, SmallWheelMessagesAddUpToOneStepPerNotch) {
  struct Case {
    const char *name;
    std::vector<int> rotations;
    int zoomAfter; // from zoom 5
  };
  const std::vector<Case> cases = {
      {"three thirds make a notch", {40, 40, 40}, 6},
      {"two thirds do not", {40, 40}, 5},
      {"a smooth swipe of four notches, four steps", std::vector<int>(40, 12), 9},
      {"what is left over counts towards the next notch", {100, 100, 40}, 7},
      {"a turn the other way starts afresh", {100, -30, 100}, 5},
      {"out as well as in", {-60, -60, -60, -60}, 3},
      {"a whole notch is one step and clears what was left", {100, 120, 100}, 6},
      {"a message of many notches is still one step", {960}, 6},
      {"nothing is nothing", {0, 0}, 5},
  };
  OpenPicture(PatternPicture(64, 48));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    zoom = 5;
    wheelRemainder = 0;
    RefreshView();
    for (int rotation : c.rotations)
      Feed(WheelTurned(rotation));
    EXPECT_EQ(zoom, c.zoomAfter);
    EXPECT_EQ(StatusText(1), ZoomText(c.zoomAfter));
  }
}
