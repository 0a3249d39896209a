// Qt input becomes plain events in the queue, and only what the loop should see.
#include "app/ids.h"
#include "app/state.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using Input = AppTest;

// A vertical wheel event of the given delta at the widget's centre, sent synchronously.
static void SendWheel(QWidget *widget, int delta) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

TEST_F(Input, WheelAnywhereInTheWindowIsOneEventAndMovesNoControl) {
  OpenPicture(PatternPicture(600, 600)); // larger than the view, so the scroller could scroll
  auto *scroller = static_cast<QScrollArea *>(ControlWidget(ViewScroller));
  auto *combo = static_cast<QComboBox *>(ControlWidget(TileModeCombo));
  const int scrolledBefore = scroller->verticalScrollBar()->value();
  // Three notches down over the combo box, which would normally move its selection.
  SendWheel(combo, -360);
  SendWheel(scroller->viewport(), -120);
  SendWheel(ControlWidget(ViewCanvas), 120);
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 3u);
  // Each wheel gives one WheelEvent whose rotation keeps the sign of its delta.
  EXPECT_EQ(events[0].kind, WheelEvent);
  EXPECT_LT(events[0].rotation, 0);
  EXPECT_LT(events[1].rotation, 0);
  EXPECT_GT(events[2].rotation, 0);
  // The wheel left the combo on item 1 and did not scroll the view.
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(scroller->verticalScrollBar()->value(), scrolledBefore);
}

TEST_F(Input, OnlyTheUsersComboChangeIsAnEvent) {
  OpenPicture(PatternPicture(32, 32));
  // Setting the selection through SetComboSelection produces no event.
  SetComboSelection(TileModeCombo, 0);
  EXPECT_TRUE(TakeAll().empty());
  // Calling setCurrentIndex directly does produce an event, as a user's choice would.
  static_cast<QComboBox *>(ControlWidget(TileModeCombo))->setCurrentIndex(1); // as a user's choice does
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, GadgetEvent);
  EXPECT_EQ(events[0].sourceId, TileModeCombo);
  EXPECT_EQ(events[0].type, GadgetSelectionChanged);
}

TEST_F(Input, ButtonClicksAreGadgetEvents) {
  OpenPicture(PatternPicture(32, 32));
  QTest::mouseClick(ControlWidget(AddGridButton), Qt::LeftButton);
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].sourceId, AddGridButton);
  EXPECT_EQ(events[0].type, GadgetClicked);
}

TEST_F(Input, ShortcutsArriveAsMenuEventsWhateverHasTheFocus) {
  QMainWindow *window = MainWindowWidget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  OpenPicture(PatternPicture(32, 32));
  // The shortcuts must reach the loop from each of the three focus targets.
  for (int focus : {ViewCanvas, TileModeCombo, ViewScroller}) {
    FocusControl(focus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Shift+Z and Ctrl+Y both produce RedoShortcut.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 5u) << "focus on " << focus;
    EXPECT_EQ(events[0].kind, MenuEvent);
    EXPECT_EQ(events[0].menuId, MenuOpenImage);
    EXPECT_EQ(events[1].menuId, MenuSaveImage);
    EXPECT_EQ(events[2].menuId, UndoShortcut);
    EXPECT_EQ(events[3].menuId, RedoShortcut);
    EXPECT_EQ(events[4].menuId, RedoShortcut);
    EXPECT_EQ(events[4].kind, MenuEvent);
  }
}

TEST_F(Input, CloseBoxPostsACloseEventAndKeepsTheWindow) {
  // close() returns false because the close is refused, and a CloseEvent is queued for the loop to
  // decide.
  EXPECT_FALSE(MainWindowWidget()->close());
  EXPECT_TRUE(MainWindowWidget()->isVisible());
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, CloseEvent);
}

TEST_F(Input, AtMostOneSizeEventWaits) {
  MainWindowWidget()->resize(700, 500);
  PumpToolkit();
  MainWindowWidget()->resize(720, 520);
  // Three resizes in all, then a posted size event; the assertion below shows they arrive as a
  // single SizeEvent, after the menu event.
  MainWindowWidget()->resize(740, 540);
  PostEvent(MenuChosen(MenuAbout));
  PostEvent(SimpleEvent(SizeEvent));
  const std::vector<Event> events = TakeAll();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, MenuEvent);
  EXPECT_EQ(events[1].kind, SizeEvent);
}

TEST_F(Input, CanvasReportsLeftPressesAndReleasesInCanvasPixels) {
  OpenPicture(PatternPicture(64, 64));
  QWidget *canvas = ControlWidget(ViewCanvas);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  // The release is clamped to the 64 x 64 canvas: x 500 becomes 63 and y -7 becomes 0.
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(500, -7)); // beyond the edge
  // Right clicks with no drag give no events; the expected list has none.
  QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  // A double click as Qt 6 delivers it (press, release, press, double-click, release),
  // then as older toolkits do (press, release, double-click, release).
  const auto doubleClick = [canvas](QPoint at) {
    // A synthetic double-click event, which the canvas has to handle in both delivery orders.
    QMouseEvent event(QEvent::MouseButtonDblClick, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
  };
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  // In Qt 6 the second press comes before the double click, so the double click must not add a
  // third press.
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  doubleClick(QPoint(30, 40));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  // With no second press, the double click itself counts as the press, so each sequence still
  // gives two press and release pairs.
  doubleClick(QPoint(1, 2));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  const std::vector<Event> events = TakeAll();
  struct Expected {
    int type, x, y;
  };
  const std::vector<Expected> expected = {{GadgetLeftPressed, 10, 20}, {GadgetLeftReleased, 63, 0},
                                          {GadgetLeftPressed, 30, 40}, {GadgetLeftReleased, 30, 40},
                                          {GadgetLeftPressed, 30, 40}, {GadgetLeftReleased, 30, 40},
                                          {GadgetLeftPressed, 1, 2},   {GadgetLeftReleased, 1, 2},
                                          {GadgetLeftPressed, 1, 2},   {GadgetLeftReleased, 1, 2}};
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].sourceId, ViewCanvas) << i;
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(QPoint(events[i].x, events[i].y), QPoint(expected[i].x, expected[i].y)) << i;
  }
}

// A drop is sent only if the drag-enter was accepted, as Qt itself requires; data that is refused
// never gets a drop.
static void SendDrop(QWidget *target, QMimeData *data) {
  const QPoint at(target->width() / 2, target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted())
    return;
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

TEST_F(Input, FilesDroppedOnAControlArriveAsOneDropEvent) {
  QMimeData files, text;
  files.setUrls({QUrl::fromLocalFile("/tmp/a b.png"), QUrl::fromLocalFile("/tmp/c.zirf-map")});
  text.setText("not a file");
  for (int id : {AddGridButton, TileModeLabel, ViewCanvas, ViewScroller}) {
    SendDrop(ControlWidget(id), &files); // Qt hands the drag on to the window
    SendDrop(ControlWidget(id), &text);  // refused
    const std::vector<Event> events = TakeAll();
    ASSERT_EQ(events.size(), 1u) << "dropped on " << id;
    EXPECT_EQ(events[0].kind, DropEvent);
    EXPECT_EQ(events[0].dropKind, DropFiles);
    // Both files arrive in one event, joined by a line feed (QChar 10), with the blank in "a
    // b.png" kept.
    EXPECT_EQ(events[0].files, QString("/tmp/a b.png") + QChar(10) + "/tmp/c.zirf-map");
  }
}
