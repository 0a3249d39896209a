// Getting around a sheet in the real window: undo during a drag, a new picture from its
// top left, the zoom anchor along each axis, panning with the middle button and with Space,
// the keys to the edges, zooming from the keyboard, the distance a press must move before
// it drags, and the right button cancelling a drag.
#include "codedpicture.h"
#include "windowtest.h"
#include "xsession.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace e2e {
namespace {

class NavigateInWindow : public WindowTest {
protected:
  // Opens picture through the real dialog (Ctrl+O) and waits until the view has changed
  // and shows a picture at zoom 1.
  void Open(const QImage &picture, const QString &name = "coded.png") {
    const QString path = folder.filePath(name);
    ASSERT_TRUE(picture.save(path, "PNG"));
    const QImage before = x.GrabScreen().copy(x.ViewRect());
    ASSERT_TRUE(x.Key("ctrl+o"));
    ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
    ASSERT_TRUE(WaitFor([&] {
      const QImage screen = x.GrabScreen();
      const auto placement = ReadPlacementInView(screen, x.ViewRect());
      return placement && placement->zoom == 1 && screen.copy(x.ViewRect()) != before;
    }));
  }

  // The screen once two grabs in a row agree, and how its view shows the picture (where
  // the picture is smaller than the view, the part that is not grey).
  std::pair<QImage, Placement> Settled() {
    QImage screen = x.GrabScreen(), again;
    WaitFor([&] {
      again = x.GrabScreen();
      const bool same = again.copy(x.ViewRect()) == screen.copy(x.ViewRect());
      screen = again;
      return same;
    });
    return {screen, ReadPlacementInView(screen, x.ViewRect()).value_or(Placement{QPoint(), 0, QRect()})};
  }

  // The settled screen once the view shows the picture at zoom with nothing displaced.
  std::pair<QImage, Placement> SettledAt(int zoom) {
    std::pair<QImage, Placement> shown;
    WaitFor([&] {
      shown = Settled();
      return shown.second.zoom == zoom && Displaced(shown.first, shown.second.shown, shown.second).isEmpty();
    });
    return shown;
  }

  // The screen point of the middle of tile (col, row).
  static QPoint TileMiddle(const Placement &placement, int col, int row) {
    return placement.OnScreen(QRect(col * tilePixels, row * tilePixels, tilePixels, tilePixels)).center();
  }

  bool Tool(const QStringList &arguments) { return x.RunTool("xdotool", arguments).Succeeded(); }

  // Presses the left button at from, moves a pixel at a time along a straight line to to,
  // and releases it there (a move to where the pointer already is would never end).
  bool DragByPixels(QPoint from, QPoint to) {
    if (!x.MoveMouse(from) || !x.Press())
      return false;
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int step = 1; step <= steps; ++step) {
      const QPoint at = from + (to - from) * step / steps;
      if (!Tool({"mousemove", QString::number(at.x()), QString::number(at.y())}))
        return false;
    }
    return x.Release();
  }
};

// Swap (1,1) with (10,7), press on (10,7), drag, Ctrl+Z, release on (5,5): the undo puts
// the grabbed tile home and ends the drag; the release exchanges nothing.
TEST_F(NavigateInWindow, UndoDuringADragPutsTheGrabbedTileHomeAndTheReleaseSwapsNothing) {
  Open(CodedPicture(400, 300));
  const Placement start = SettledAt(1).second;
  ASSERT_TRUE(x.Drag(TileMiddle(start, 1, 1), TileMiddle(start, 10, 7)));
  ASSERT_TRUE(WaitFor([&] { return !Displaced(x.GrabScreen(), start.shown, start).isEmpty(); })) << "no swap";

  ASSERT_TRUE(x.Press()); // the pointer is still on (10, 7)
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 9, 7)));
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 7, 6)));
  ASSERT_TRUE(x.Key("ctrl+z"));
  // The undo is done and no frame is left: the view shows the picture as opened.
  const bool home = WaitFor([&] { return Displaced(x.GrabScreen(), start.shown, start).isEmpty(); });
  x.Screenshot("after-undo-held");
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 6, 5)));
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 5, 5)));
  ASSERT_TRUE(x.Release());
  const auto [after, shown] = Settled();
  x.Screenshot("released");
  EXPECT_TRUE(home) << "the undo did not put the grabbed tile home, or a frame stayed";
  const QRegion moved = Displaced(after, start.shown, start);
  EXPECT_TRUE(moved.isEmpty()) << "the release exchanged tiles, at " << moved.boundingRect().x() << ","
                               << moved.boundingRect().y();
}

TEST_F(NavigateInWindow, APictureOpenedWhileTheViewIsScrolledShowsFromItsTopLeft) {
  Open(CodedPicture(1000, 800));
  // Scrolled to the bottom right with the keys every scroll area knows.
  ASSERT_TRUE(Tool({"key", "--repeat", "60", "--delay", "5", "Right"}));
  ASSERT_TRUE(x.Key("Next Next Next Next"));
  ASSERT_TRUE(WaitFor([&] { return Settled().second.PictureAt(x.ViewRect().topLeft()).x() > 200; }));
  ASSERT_GT(Settled().second.PictureAt(x.ViewRect().topLeft()).y(), 200);
  Open(CodedPicture(900, 700), "second.png");
  const bool fromTopLeft = WaitFor([&] { return Settled().second.PictureAt(x.ViewRect().topLeft()) == QPoint(0, 0); });
  x.Screenshot("second-opened");
  EXPECT_TRUE(fromTopLeft) << "the new picture is not shown from its top left";
}

// A picture wider than the view but lower: across, the pixel under the pointer stays put;
// down, the picture stands centred. And the other way round.
TEST_F(NavigateInWindow, TheZoomAnchorHoldsAlongEachAxisInWhichThePictureIsLargerThanTheView) {
  struct Case {
    const char *name;
    QSize picture;
    bool acrossHolds; // else down holds
  };
  const Case cases[] = {{"wide and low", QSize(1500, 40), true}, {"narrow and tall", QSize(40, 1200), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Open(CodedPicture(c.picture.width(), c.picture.height()), QString("%1.png").arg(c.picture.width()));
    const QPoint pointer = x.ViewRect().center() + (c.acrossHolds ? QPoint(90, 5) : QPoint(5, 70));
    ASSERT_TRUE(x.MoveMouse(pointer));
    auto [before, placed] = SettledAt(1);
    // The middle of the picture along the axis in which it is smaller than the view.
    const auto middle = [&](const Placement &placement) {
      return c.acrossHolds ? placement.origin.y() + c.picture.height() * placement.zoom / 2
                           : placement.origin.x() + c.picture.width() * placement.zoom / 2;
    };
    const int centre = middle(placed);
    for (int zoom = 2; zoom <= 3; ++zoom) {
      const QPoint pixel = placed.PictureAt(pointer);
      ASSERT_TRUE(x.Wheel(WheelDirection::Up));
      const auto [screen, placement] = SettledAt(zoom);
      ASSERT_EQ(placement.zoom, zoom);
      const QPoint now = placement.PictureAt(pointer);
      if (c.acrossHolds) {
        EXPECT_EQ(now.x(), pixel.x()) << "across, at zoom " << zoom;
      } else {
        EXPECT_EQ(now.y(), pixel.y()) << "down, at zoom " << zoom;
      }
      EXPECT_NEAR(middle(placement), centre, 1) << "not centred at zoom " << zoom;
      placed = placement;
    }
  }
}

TEST_F(NavigateInWindow, MiddleButtonAndSpaceWithTheLeftButtonPanAndNeverSwap) {
  Open(CodedPicture(1000, 800));
  const QRect view = x.ViewRect();
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "middle button" : "Space and the left button");
    const auto [before, placement] = SettledAt(1);
    const QPoint grab = view.center() + QPoint(60, 40), to = grab - QPoint(150, 100);
    const QPoint grabbed = Decoded(before, grab);
    ASSERT_TRUE(x.MoveMouse(grab));
    if (way == 1) {
      ASSERT_TRUE(Tool({"keydown", "space"}));
    }
    ASSERT_TRUE(x.Press(way == 0 ? 2 : 1));
    for (int step = 1; step <= 4; ++step)
      ASSERT_TRUE(x.MoveMouse(grab + (to - grab) * step / 4));
    x.Screenshot(QString("panning-%1").arg(way));
    ASSERT_TRUE(x.Release(way == 0 ? 2 : 1));
    if (way == 1) {
      ASSERT_TRUE(Tool({"keyup", "space"}));
    }
    const auto [after, moved] = SettledAt(1);
    EXPECT_EQ(Decoded(after, to), grabbed) << "the picture did not follow the pointer";
    EXPECT_TRUE(Displaced(after, moved.shown, moved).isEmpty()) << "tiles were exchanged";
  }
}

TEST_F(NavigateInWindow, HomeEndAndTheirControlKeysGoToTheEdgesAndCorners) {
  Open(CodedPicture(1000, 800));
  const QRect view = x.ViewRect();
  const auto cornerPixel = [&] { return Settled().second.PictureAt(view.topLeft()); };
  ASSERT_TRUE(x.Key("ctrl+End"));
  ASSERT_TRUE(WaitFor([&] { return cornerPixel().x() > 0; }));
  const QPoint farthest = cornerPixel();
  x.Screenshot("ctrl-end");
  EXPECT_GT(farthest.y(), 0);
  // The bottom right corner of the picture is at the view's bottom right, less the scroll bars.
  const auto [screen, placement] = Settled();
  EXPECT_EQ(placement.PictureAt(placement.shown.bottomRight()), QPoint(999, 799));
  ASSERT_TRUE(x.Key("Home"));
  EXPECT_TRUE(WaitFor([&] { return cornerPixel() == QPoint(0, farthest.y()); })) << "Home";
  ASSERT_TRUE(x.Key("End"));
  EXPECT_TRUE(WaitFor([&] { return cornerPixel() == farthest; })) << "End";
  ASSERT_TRUE(x.Key("ctrl+Home"));
  EXPECT_TRUE(WaitFor([&] { return cornerPixel() == QPoint(0, 0); })) << "Ctrl+Home";
}

TEST_F(NavigateInWindow, ZoomKeysStepAroundThePointerOrTheViewsMiddleAndControlZeroFits) {
  Open(CodedPicture(1000, 800));
  const QRect view = x.ViewRect();
  const QPoint pointer = view.topLeft() + QPoint(170, 110);
  ASSERT_TRUE(x.MoveMouse(pointer));
  int zoom = 1;
  struct Step {
    const char *keys;
    int by;
  };
  for (const Step step : {Step{"plus", 1}, Step{"ctrl+plus", 1}, Step{"ctrl+equal", 1}, Step{"KP_Add", 1},
                          Step{"minus", -1}, Step{"ctrl+minus", -1}, Step{"KP_Subtract", -1}}) {
    SCOPED_TRACE(step.keys);
    const auto [before, placed] = SettledAt(zoom);
    const QPoint pixel = Decoded(before, pointer);
    ASSERT_TRUE(x.Key(step.keys));
    zoom += step.by;
    const auto [after, placement] = SettledAt(zoom);
    ASSERT_EQ(placement.zoom, zoom) << "one step";
    EXPECT_EQ(Decoded(after, pointer), pixel) << "the pixel under the pointer moved";
  }
  // The pointer outside the view: around the view's middle.
  ASSERT_TRUE(x.MoveMouse(x.InnerRect(x.MainWindow()).topLeft() + QPoint(300, 5))); // over the menu bar
  const auto [before, placed] = SettledAt(zoom);
  const QPoint middle = placed.shown.center();
  const QPoint pixel = Decoded(before, middle);
  ASSERT_TRUE(x.Key("plus"));
  const auto [after, placement] = SettledAt(zoom + 1);
  EXPECT_LE((Decoded(after, middle) - pixel).manhattanLength(), 1) << "the view's middle moved";

  // Ctrl+0 with a picture that fits at 3 but not at 4.
  Open(CodedPicture(view.width() / 3 - 2, view.height() / 3 - 2), "fits3.png");
  ASSERT_TRUE(x.Key("ctrl+0"));
  const auto [fitted, fit] = SettledAt(3);
  x.Screenshot("fitted");
  EXPECT_EQ(fit.zoom, 3);
  EXPECT_TRUE(view.contains(fit.OnScreen(QRect(0, 0, view.width() / 3 - 2, view.height() / 3 - 2))));
}

// At zoom 1 with 16x16 tiles a press must move 8 pixels (half a tile, less than the usual
// drag distance of 10) before it drags: three pixels across a border swap nothing.
TEST_F(NavigateInWindow, ASlipOfAFewPixelsAcrossATileBorderSwapsNothing) {
  Open(CodedPicture(400, 300));
  const Placement start = SettledAt(1).second;
  const QPoint border = start.OnScreen(QRect(5 * tilePixels, 4 * tilePixels, 1, 1)).topLeft();
  ASSERT_TRUE(DragByPixels(border + QPoint(-2, 5), border + QPoint(1, 5)));
  auto [after, shown] = Settled();
  EXPECT_TRUE(Displaced(after, start.shown, start).isEmpty()) << "a slip of 3 pixels swapped two tiles";

  ASSERT_TRUE(DragByPixels(border + QPoint(-2, 5), border + QPoint(8, 5)));
  ASSERT_TRUE(WaitFor([&] { return !Displaced(x.GrabScreen(), start.shown, start).isEmpty(); }))
      << "a move of 10 pixels did not swap";
  const QRegion moved = Displaced(Settled().first, start.shown, start);
  const QRect twoTiles = start.OnScreen(QRect(4 * tilePixels, 4 * tilePixels, 2 * tilePixels, tilePixels));
  EXPECT_EQ(moved.boundingRect(), twoTiles) << "not the two neighbours";
}

TEST_F(NavigateInWindow, TheRightButtonDuringADragCancelsIt) {
  Open(CodedPicture(400, 300));
  const Placement start = SettledAt(1).second;
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 2, 2)));
  ASSERT_TRUE(x.Press());
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 4, 3)));
  ASSERT_TRUE(x.MoveMouse(TileMiddle(start, 6, 4)));
  ASSERT_TRUE(WaitFor([&] { return !Displaced(x.GrabScreen(), start.shown, start).isEmpty(); })) << "no marks";
  ASSERT_TRUE(x.Click(3));
  const bool marksGone = WaitFor([&] { return Displaced(x.GrabScreen(), start.shown, start).isEmpty(); });
  x.Screenshot("right-clicked");
  ASSERT_TRUE(x.Release());
  const auto [after, shown] = Settled();
  EXPECT_TRUE(marksGone) << "the marks stayed after the right button";
  EXPECT_TRUE(Displaced(after, start.shown, start).isEmpty()) << "the release swapped the tiles";
}

} // namespace
} // namespace e2e
