// The canvas during a drag: pointer positions kept on its visible part, ticks while the
// button is held, Escape, hovering, and the wheel's place in the view.
#include "app/ids.h"
#include "app/state.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using DragInput = AppTest;

namespace {

// Keeps only gadget events from the canvas whose type matches, in their original order; an empty
// list gives an empty result.
std::vector<Event> OfType(const std::vector<Event> &events, int type) {
  std::vector<Event> found;
  for (const Event &event : events)
    if (event.kind == GadgetEvent && event.sourceId == ViewCanvas && event.type == type)
      found.push_back(event);
  return found;
}

// Sends a move synchronously with no button changing state, so `held` alone tells the canvas
// whether a drag is in progress.
void SendMove(QWidget *canvas, QPoint at, Qt::MouseButtons held) {
  QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
}

// The part of the canvas the view shows, in canvas pixels, built from the four canvas queries; the
// clamping checks below compare against its edges.
QRect VisiblePart() {
  return QRect(CanvasVisibleLeft(ViewCanvas), CanvasVisibleTop(ViewCanvas), CanvasVisibleWidth(ViewCanvas),
               CanvasVisibleHeight(ViewCanvas));
}

} // namespace

TEST_F(DragInput, PositionsDuringADragStayOnTheVisiblePartOfTheCanvas) {
  OpenPicture(PatternPicture(2000, 1500)); // far larger than the view
  // Scrolls both ways so the visible part no longer starts at the canvas origin, which makes
  // clamping to the visible part differ from clamping to the whole canvas.
  Scroller()->horizontalScrollBar()->setValue(300);
  Scroller()->verticalScrollBar()->setValue(200);
  PumpToolkit(); // the scroll bars take their room
  const QRect visible = VisiblePart();
  // The visible part starts at the scroll bar values, so canvas pixel (300, 200) is the view's top
  // left corner.
  ASSERT_EQ(visible.topLeft(), QPoint(300, 200));
  ASSERT_EQ(visible.size(), Scroller()->viewport()->size());
  QWidget *canvas = ControlWidget(ViewCanvas);
  // If this move were reported, the first TakeAll inside moveTo would pick it up along with the
  // press, and moves would hold four entries instead of three.
  SendMove(canvas, QPoint(400, 300), Qt::NoButton); // no drag: not reported
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  std::vector<Event> moves;
  // Takes the events after each single move; test 74 shows that moves left waiting in the queue
  // merge into one, so each move here is drained before the next.
  const auto moveTo = [&](QPoint at) {
    SendMove(canvas, at, Qt::LeftButton);
    for (const Event &move : OfType(TakeAll(), GadgetLeftMoved))
      moves.push_back(move);
  };
  moveTo(QPoint(450, 320));
  // Clamped to visible.bottomRight(), which is left + width - 1 and top + height - 1: with the
  // view 300 px wide, x becomes 300 + 300 - 1 = 599, not the canvas edge.
  moveTo(QPoint(1900, 1400)); // below and right of the view
  // x is raised to visible.left(), 300; y 250 lies inside the visible rows and is kept.
  moveTo(QPoint(-5, 250));    // left of the canvas
  // The release point is out of sight as well, so the release must be clamped in the same way as
  // the moves.
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1900, 1400));
  SendMove(canvas, QPoint(500, 300), Qt::NoButton); // after the release: not reported
  const std::vector<Event> events = TakeAll();
  EXPECT_TRUE(OfType(events, GadgetLeftMoved).empty());
  // Exactly three moves: nothing before the press and nothing after the release.
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(QPoint(moves[0].x, moves[0].y), QPoint(450, 320));
  EXPECT_EQ(QPoint(moves[1].x, moves[1].y), visible.bottomRight());
  EXPECT_EQ(QPoint(moves[2].x, moves[2].y), QPoint(visible.left(), 250));
  const std::vector<Event> releases = OfType(events, GadgetLeftReleased);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(QPoint(releases[0].x, releases[0].y), visible.bottomRight()) << "a release on a tile out of sight";
}

TEST_F(DragInput, MovesWaitingInTheQueueAreOneMove) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  // Thirty-eight moves are sent with no TakeAll between them, so they all wait in the queue
  // together.
  for (int x = 2; x < 40; ++x)
    SendMove(canvas, QPoint(x, 5), Qt::LeftButton);
  const std::vector<Event> events = TakeAll();
  // Only two events remain, the press and one move; the merged move carries the last position,
  // (39, 5).
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, GadgetLeftPressed);
  EXPECT_EQ(QPoint(events[1].x, events[1].y), QPoint(39, 5));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(39, 5));
}

TEST_F(DragInput, AHeldButtonTicksUntilReleasedOrCancelled) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  size_t ticks = 0;
  // Three 50 ms waits give the tick timer about 150 ms. Timing varies, so only a lower bound of
  // two ticks is checked.
  for (int wait = 0; wait < 3; ++wait) {
    QTest::qWait(50);
    ticks += OfType(TakeAll(), GadgetDragTick).size();
  }
  EXPECT_GE(ticks, 2u);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // Discards the release and any tick that was queued before it, so the later check sees only
  // ticks that came after the release.
  TakeAll();
  QTest::qWait(120);
  EXPECT_TRUE(OfType(TakeAll(), GadgetDragTick).empty()) << "ticks after the release";

  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  FeedQueued();
  // After this, moves and ticks stop even though the button is still held, but the press stays
  // open until its release.
  EndDragFeedback(ViewCanvas); // as Escape ends it
  SendMove(canvas, QPoint(20, 20), Qt::LeftButton);
  QTest::qWait(120);
  const std::vector<Event> afterCancel = TakeAll();
  EXPECT_TRUE(OfType(afterCancel, GadgetDragTick).empty());
  EXPECT_TRUE(OfType(afterCancel, GadgetLeftMoved).empty());
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(OfType(TakeAll(), GadgetLeftReleased).size(), 1u) << "the release still ends the press";
}

TEST_F(DragInput, AReleaseTheCanvasDidNotSeeCancelsTheDrag) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  TakeAll();
  // The release goes to another window, as to a dialog that opened during the drag.
  QWidget other;
  other.resize(50, 50);
  other.show();
  QTest::mouseRelease(&other, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The cancel appears only after this wait, so the canvas notices the lost release later and not
  // through a release event of its own.
  QTest::qWait(100);
  const std::vector<Event> events = TakeAll();
  EXPECT_EQ(OfType(events, GadgetDragCancelled).size(), 1u);
  // A lost release produces a cancel, never a release at some made-up position.
  EXPECT_TRUE(OfType(events, GadgetLeftReleased).empty());
  QTest::qWait(100);
  EXPECT_TRUE(OfType(TakeAll(), GadgetDragTick).empty()) << "ticks after the drag ended";
}

TEST_F(DragInput, EscapeAndHoveringOnTheCanvasAreEvents) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QMainWindow *window = MainWindowWidget();
  // The window must be active and the canvas focused for the key click to reach the canvas.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  FocusControl(ViewCanvas);
  // Escape is reported as a cancel even when no drag is under way.
  QTest::keyClick(canvas, Qt::Key_Escape);
  // A tooltip help event stands for hovering; its position is reported unchanged, in canvas
  // pixels.
  QHelpEvent hover(QEvent::ToolTip, QPoint(33, 17), canvas->mapToGlobal(QPoint(33, 17)));
  QApplication::sendEvent(canvas, &hover);
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, GadgetDragCancelled);
  EXPECT_EQ(events[1].type, GadgetHovered);
  EXPECT_EQ(QPoint(events[1].x, events[1].y), QPoint(33, 17));
}

TEST_F(DragInput, WheelTellsWhereThePointerIsInTheViewOrItsMiddle) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *view = Scroller()->viewport();
  // Builds a one-notch vertical wheel event (120) at `at` in the widget's own coordinates.
  const auto send = [](QWidget *widget, QPoint at) {
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
  };
  send(ControlWidget(ViewCanvas), QPoint(5, 6));
  send(view, QPoint(40, 30));
  send(ControlWidget(AddGridButton), QPoint(3, 3));
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 3u);
  const QPoint canvasInView = ControlWidget(ViewCanvas)->pos();
  // On the canvas, the position is converted to view coordinates by adding the canvas's offset
  // inside the view.
  EXPECT_EQ(QPoint(events[0].x, events[0].y), canvasInView + QPoint(5, 6));
  // On the view itself, the position is already in view coordinates and is passed on as is.
  EXPECT_EQ(QPoint(events[1].x, events[1].y), QPoint(40, 30));
  // Outside the view, the position falls back to the view's middle, using integer halves: a 401 x
  // 301 view gives (200, 150).
  EXPECT_EQ(QPoint(events[2].x, events[2].y), QPoint(view->width() / 2, view->height() / 2));
}

TEST_F(DragInput, TheRightButtonCancelsADragAndIsLeftAloneWithoutOne) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  // A right click with no drag produces no event of any kind.
  QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(TakeAll().empty()) << "a right click without a drag is reported";

  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  SendMove(canvas, QPoint(40, 40), Qt::LeftButton);
  TakeAll();
  // A right press while the left button is still held; buttons() carries both buttons.
  QMouseEvent right(QEvent::MouseButtonPress, QPoint(40, 40), canvas->mapToGlobal(QPoint(40, 40)), Qt::RightButton,
                    Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &right);
  const std::vector<Event> events = TakeAll();
  // The right press during a drag gives exactly one event, the cancel, and no press or release of
  // its own.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, GadgetDragCancelled);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
}

// The middle button, and the left one with Space held, pan: the view's pixels, which stay
// put while the canvas moves, and never a tile press.
TEST_F(DragInput, TheMiddleButtonAndSpaceWithTheLeftButtonPan) {
  OpenPicture(PatternPicture(2000, 1500));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QMainWindow *window = MainWindowWidget();
  // Activation and focus are needed so that the Space key press reaches the canvas.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  FocusControl(ViewCanvas);
  Scroller()->horizontalScrollBar()->setValue(300);
  PumpToolkit();
  // The middle button runs first, then Space with the left button; each round expects the same
  // three pan events.
  for (bool space : {false, true}) {
    SCOPED_TRACE(space ? "Space and the left button" : "the middle button");
    const Qt::MouseButton button = space ? Qt::LeftButton : Qt::MiddleButton;
    if (space)
      QTest::keyPress(canvas, Qt::Key_Space);
    QTest::mousePress(canvas, button, Qt::NoModifier, QPoint(400, 100));
    SendMove(canvas, QPoint(380, 120), button);
    QTest::mouseRelease(canvas, button, Qt::NoModifier, QPoint(380, 120));
    if (space)
      QTest::keyRelease(canvas, Qt::Key_Space);
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, GadgetPanPressed);
    EXPECT_EQ(events[1].type, GadgetPanMoved);
    EXPECT_EQ(events[2].type, GadgetPanReleased);
    // Pan positions are in view pixels: with the 2000 px canvas scrolled 300 to the right, canvas
    // x 400 maps to view x 100.
    EXPECT_EQ(QPoint(events[0].x, events[0].y), canvas->mapTo(Scroller()->viewport(), QPoint(400, 100)));
    // The pan delta equals the pointer's own (-20, 20) move, because view pixels stay fixed even
    // if the pan scrolls the canvas.
    EXPECT_EQ(QPoint(events[1].x, events[1].y) - QPoint(events[0].x, events[0].y), QPoint(-20, 20));
    // The cursor is an open hand after each pan release.
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
  }
  // Space let go: the left button drags tiles again.
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
  // With Space up, a plain left click is a tile press again and not a pan.
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
  const std::vector<Event> events = TakeAll();
  EXPECT_EQ(OfType(events, GadgetLeftPressed).size(), 1u);
  EXPECT_TRUE(OfType(events, GadgetPanPressed).empty());
}
