// Getting around a sheet larger than the view: panning, the keys to its edges and corners,
// zooming from the keyboard, the zoom that fits, and a new picture shown from its top left.
#include "app/ids.h"
#include "app/state.h"
#include "image/navigate.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"

#include <QScrollArea>
#include <QScrollBar>
#include <vector>

using Navigate = AppTest;

namespace {

// The view's current offset: the horizontal and vertical scroll bar values together.
QPoint Scrolled() {
  return QPoint(Scroller()->horizontalScrollBar()->value(), Scroller()->verticalScrollBar()->value());
}
// The largest offsets the bars allow. They depend on the view's size, so the tests compare against
// this rather than fixed numbers.
QPoint Greatest() {
  return QPoint(Scroller()->horizontalScrollBar()->maximum(), Scroller()->verticalScrollBar()->maximum());
}
void ScrollTo(QPoint offset) {
  Scroller()->horizontalScrollBar()->setValue(offset.x());
  Scroller()->verticalScrollBar()->setValue(offset.y());
}

// Pan events go to the canvas gadget, with the pointer given in view coordinates.
Event Pan(int type, QPoint at) { return GadgetAt(ViewCanvas, type, at.x(), at.y()); }

// A window shortcut, the pointer at a point of the view.
Event Key(int id, QPoint pointer) {
  // A shortcut arrives as a menu choice, and the pointer is added to the event so that zoom keys
  // have a point to zoom around.
  Event event = MenuChosen(id);
  event.x = pointer.x();
  event.y = pointer.y();
  return event;
}

// The picture pixel under a point of the view.
QPoint PixelUnder(QPoint pointer) {
  // The canvas position is subtracted to give canvas coordinates, which are then divided by the
  // zoom. For example, with the canvas at (-500, -400) and zoom 3, the pointer (123, 77) lies over
  // pixel (207, 159).
  const QPoint onCanvas = pointer - ControlWidget(ViewCanvas)->pos();
  return QPoint(onCanvas.x() / zoom, onCanvas.y() / zoom);
}

} // namespace

TEST_F(Navigate, APanMovesThePictureWithThePointerAsFarAsItGoes) {
  OpenPicture(PatternPicture(2000, 1500));
  ScrollTo(QPoint(300, 200));
  // A move with no press before it must leave the offset alone.
  Feed(Pan(GadgetPanMoved, QPoint(10, 10))); // no pan on: nothing
  EXPECT_EQ(Scrolled(), QPoint(300, 200));
  Feed(Pan(GadgetPanPressed, QPoint(100, 100)));
  // The view moves by the pointer's step, reversed: (100 - 60, 100 - 130) = (40, -30), which takes
  // (300, 200) to (340, 170).
  Feed(Pan(GadgetPanMoved, QPoint(60, 130))); // left and down: the view goes right and up
  EXPECT_EQ(Scrolled(), QPoint(340, 170));
  // Both axes run past their ends: x is clamped to the greatest offset and y to 0.
  Feed(Pan(GadgetPanMoved, QPoint(-2000, 2000)));
  EXPECT_EQ(Scrolled(), QPoint(Greatest().x(), 0)) << "beyond the picture's edges";
  // The pointer steps (+10, -10) and the view moves (-10, +10) straight from the clamped offset.
  // The distance lost to clamping is not owed back first.
  Feed(Pan(GadgetPanMoved, QPoint(-1990, 1990))); // back a little: the picture follows at once
  EXPECT_EQ(Scrolled(), QPoint(Greatest().x() - 10, 10));
  Feed(Pan(GadgetPanReleased, QPoint(-1990, 1990)));
  Feed(Pan(GadgetPanMoved, QPoint(0, 0)));
  EXPECT_EQ(Scrolled(), QPoint(Greatest().x() - 10, 10)) << "a move after the release";
  // A pan must neither change the picture nor count as a tile exchange, so Reset Map stays
  // disabled.
  EXPECT_EQ(WorkPicture(), PatternPicture(2000, 1500).convertToFormat(QImage::Format_RGB888));
  EXPECT_FALSE(ControlEnabled(ResetMapButton)) << "a pan exchanged tiles";
}

TEST_F(Navigate, HomeEndAndTheirControlKeysGoToThePicturesEdgesAndCorners) {
  OpenPicture(PatternPicture(2000, 1500));
  struct Case {
    const char *name;
    int key;
    QPoint from;
    QPoint to; // -1: the greatest offset
  };
  const std::vector<Case> cases = {
      {"End", ViewRightShortcut, {300, 200}, {-1, 200}},
      {"Home", ViewLeftShortcut, {300, 200}, {0, 200}},
      {"Ctrl+End", ViewBottomRightShortcut, {300, 200}, {-1, -1}},
      {"Ctrl+Home", ViewTopLeftShortcut, {300, 200}, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScrollTo(c.from);
    Feed(MenuChosen(c.key));
    // Each -1 in the expected point is replaced by that axis's greatest offset.
    const QPoint expected(c.to.x() < 0 ? Greatest().x() : c.to.x(), c.to.y() < 0 ? Greatest().y() : c.to.y());
    EXPECT_EQ(Scrolled(), expected);
    // After an edge key, the keyboard focus must not be left on the scroller.
    EXPECT_FALSE(ControlHasFocus(ViewScroller));
  }
}

TEST_F(Navigate, ZoomKeysStepOnceAroundThePointerOrTheViewsMiddle) {
  OpenPicture(PatternPicture(900, 700));
  ZoomTo(3);
  ScrollTo(QPoint(500, 400));
  const QPoint pointer(123, 77);
  // The pixel under the pointer is recorded so that each zoom step can be checked to keep it under
  // the pointer.
  const QPoint pixel = PixelUnder(pointer);
  Feed(Key(ZoomInShortcut, pointer));
  EXPECT_EQ(zoom, 4);
  EXPECT_EQ(StatusText(1), "Zoom: 4x4");
  EXPECT_EQ(PixelUnder(pointer), pixel);
  Feed(Key(ZoomOutShortcut, pointer));
  Feed(Key(ZoomOutShortcut, pointer));
  EXPECT_EQ(zoom, 2);
  EXPECT_EQ(PixelUnder(pointer), pixel);
  // Twelve steps are more than the range holds, so these show the zoom stops at 10 going up and at
  // 1 going down.
  for (int step = 0; step < 12; ++step)
    Feed(Key(ZoomInShortcut, pointer));
  EXPECT_EQ(zoom, 10);
  for (int step = 0; step < 12; ++step)
    Feed(Key(ZoomOutShortcut, pointer));
  EXPECT_EQ(zoom, 1);
}

TEST_F(Navigate, FittingZoomIsTheLargestAtWhichTheWholePictureFits) {
  struct Case {
    int width, height, viewWidth, viewHeight, zoom;
  };
  // Each case is the smaller of the two quotients, kept between 1 and 10. For 100 x 80 in 630 x
  // 400, 630 / 100 = 6 and 400 / 80 = 5, so the zoom is 5.
  const std::vector<Case> cases = {
      {60, 40, 630, 400, 10},   // fits ten times over: 10 is the most
      {100, 80, 630, 400, 5},   // the height decides
      {200, 30, 630, 400, 3},   // the width decides
      {126, 80, 630, 400, 5},   // exactly: 630 = 5 x 126
      {127, 80, 630, 400, 4},   // one pixel more: no longer
      {2000, 100, 630, 400, 1}, // fits at none: 1
  };
  for (const Case &c : cases)
    EXPECT_EQ(FittingZoom(c.width, c.height, c.viewWidth, c.viewHeight), c.zoom)
        << c.width << "x" << c.height << " in " << c.viewWidth << "x" << c.viewHeight;
}

TEST_F(Navigate, ControlZeroFitsTheWholePictureInTheView) {
  // The room is the scroller's contents rectangle, the space a fitted picture must stay within.
  const QSize room = Scroller()->contentsRect().size();
  for (const QSize picture : {QSize(100, 80), QSize(room.width() / 3, 10), QSize(3000, 2000)}) {
    SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height());
    OpenPicture(PatternPicture(picture.width(), picture.height()));
    ZoomTo(7);
    Feed(Key(ZoomFitShortcut, QPoint(5, 5)));
    const QSize shown = ControlWidget(ViewCanvas)->size();
    EXPECT_EQ(shown, picture * zoom);
    // At zoom 1 the picture may still not fit (3000 x 2000 does not), so fitting is checked only
    // above 1.
    if (zoom > 1) {
      EXPECT_TRUE(shown.width() <= room.width() && shown.height() <= room.height()) << "it does not fit";
      EXPECT_TRUE(Scroller()->horizontalScrollBar()->maximum() == 0 && Scroller()->verticalScrollBar()->maximum() == 0);
    }
    // At 10 no larger zoom is tried, so maximality is checked only below it.
    if (zoom < 10) {
      const QSize larger = picture * (zoom + 1);
      EXPECT_TRUE(larger.width() > room.width() || larger.height() > room.height()) << "a larger zoom fits";
    }
  }
}

TEST_F(Navigate, APictureOpenedByTheDialogOrDroppedIsShownFromItsTopLeft) {
  const QString path = WritePicture(PatternPicture(1500, 1200), "second.png");
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "dialog");
    OpenPicture(PatternPicture(2000, 1500));
    // The view is first sent to the bottom right, so that a return to (0, 0) can be seen.
    Feed(MenuChosen(ViewBottomRightShortcut));
    ASSERT_GT(Scrolled().x(), 0);
    if (dropped) {
      Feed(FilesDropped(path));
    } else {
      ScriptDialogs({FileDialogStep(OpenFileDialog, openTitle, openPictureFilters, path)});
      Feed(MenuChosen(MenuOpenImage));
    }
    // The second picture's size at zoom 1 shows it replaced the first before the offset is
    // checked.
    ASSERT_EQ(ControlWidget(ViewCanvas)->size(), QSize(1500, 1200)) << "not opened";
    EXPECT_EQ(Scrolled(), QPoint(0, 0));
  }
}
