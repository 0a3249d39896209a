// A tile drag in the real window on a sheet larger than the view: the marks while the
// button is held, Escape, the pointer kept on the visible part of the view, and the view
// scrolling at its bottom edge to a tile that was out of sight.
#include "codedpicture.h"
#include "windowtest.h"
#include "xsession.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

QRect TileOf(QPoint picturePoint) {
  return QRect(QPoint(picturePoint.x() / tilePixels, picturePoint.y() / tilePixels) * tilePixels,
               QSize(tilePixels, tilePixels));
}

class DragInWindow : public WindowTest {
protected:
  // Opens a coded picture larger than the view and zooms it to zoom with the pointer in
  // the middle of the view; gives how the view then shows it.
  Placement OpenAndZoom(int zoom) {
    const QString path = folder.filePath("coded.png");
    EXPECT_TRUE(CodedPicture(1000, 800).save(path, "PNG"));
    EXPECT_TRUE(x.Key("ctrl+o"));
    EXPECT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
    EXPECT_TRUE(x.MoveMouse(x.ViewRect().center()));
    EXPECT_TRUE(WaitFor([&] { return Settled().second.zoom == 1; }));
    if (zoom > 1) {
      EXPECT_TRUE(x.Wheel(WheelDirection::Up, zoom - 1));
    }
    Placement placement;
    EXPECT_TRUE(WaitFor([&] {
      placement = Settled().second;
      return placement.zoom == zoom;
    })) << "no view at zoom "
        << zoom;
    return placement;
  }

  // The screen once two grabs in a row agree, and how its view shows the picture.
  std::pair<QImage, Placement> Settled() {
    QImage screen = x.GrabScreen(), again;
    WaitFor([&] {
      again = x.GrabScreen();
      const bool same = again.copy(x.ViewRect()) == screen.copy(x.ViewRect());
      screen = again;
      return same;
    });
    return {screen, ReadPlacement(screen, x.ViewRect()).value_or(Placement{QPoint(), 0, QRect()})};
  }

  // Moves the pointer without waiting for it to arrive: where it is confined it never does.
  bool PushPointerTo(QPoint screen) {
    return x.RunTool("xdotool", {"mousemove", QString::number(screen.x()), QString::number(screen.y())}).Succeeded();
  }

  QPoint PointerLocation() {
    const QString where = QString::fromUtf8(x.RunTool("xdotool", {"getmouselocation"}).output);
    const QRegularExpressionMatch match = QRegularExpression(R"(x:(-?\d+) y:(-?\d+))").match(where);
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint(-1, -1);
  }
};

TEST_F(DragInWindow, HeldDragMarksTheTwoTilesAndEscapeLeavesEverythingAsItWas) {
  const Placement placement = OpenAndZoom(3);
  ASSERT_EQ(placement.zoom, 3);
  const QRect view = placement.shown;
  const auto [before, unused] = Settled();
  const QPoint pressAt = view.center() - QPoint(100, 60), targetAt = view.center() + QPoint(120, 80);
  const QRect pressed = placement.OnScreen(TileOf(placement.PictureAt(pressAt))) & view;
  const QRect target = placement.OnScreen(TileOf(placement.PictureAt(targetAt))) & view;

  ASSERT_TRUE(x.MoveMouse(pressAt));
  ASSERT_TRUE(x.Press());
  ASSERT_TRUE(x.MoveMouse(pressAt + (targetAt - pressAt) / 2));
  ASSERT_TRUE(x.MoveMouse(targetAt));
  QImage held;
  QRegion marked;
  WaitFor([&] {
    held = Settled().first;
    marked = Displaced(held, view, placement);
    return !(marked & target).isEmpty();
  });
  x.Screenshot("held");
  EXPECT_TRUE((marked - pressed - target).isEmpty())
      << "the screen changed outside the two tiles, within " << (marked - pressed - target).boundingRect().x() << ","
      << (marked - pressed - target).boundingRect().y();
  EXPECT_EQ((marked & pressed).boundingRect(), pressed) << "the pressed tile's mark";
  EXPECT_EQ((marked & target).boundingRect(), target) << "the target's mark";

  ASSERT_TRUE(x.Key("Escape"));
  EXPECT_TRUE(WaitFor([&] { return Displaced(x.GrabScreen(), view, placement).isEmpty(); })) << "marks after Escape";
  ASSERT_TRUE(x.Release());
  const QImage after = Settled().first;
  x.Screenshot("after-escape");
  EXPECT_TRUE(after.copy(view) == before.copy(view)) << "the view changed";
  EXPECT_TRUE(ControlLook(after, Control::ResetMapButton) == ControlLook(before, Control::ResetMapButton))
      << "the map changed";
}

class ReleaseFarBelow : public DragInWindow, public ::testing::WithParamInterface<int> {};

TEST_P(ReleaseFarBelow, ExchangesOnlyATileThatIsOnScreenAfterwards) {
  const int zoom = GetParam();
  const Placement placement = OpenAndZoom(zoom);
  ASSERT_EQ(placement.zoom, zoom);
  const QRect view = placement.shown;
  const QPoint pressAt = view.center();
  const QRect pressedTile = TileOf(placement.PictureAt(pressAt));

  ASSERT_TRUE(x.MoveMouse(pressAt));
  ASSERT_TRUE(x.Press());
  ASSERT_TRUE(PushPointerTo(QPoint(pressAt.x(), x.InnerRect(x.MainWindow()).bottom() + 200)));
  ASSERT_TRUE(x.Release());
  EXPECT_TRUE(WaitFor([&] { return PointerLocation().y() <= view.bottom(); }))
      << "the pointer stayed below the view: " << PointerLocation().y();

  const auto [after, shown] = Settled();
  x.Screenshot("released");
  ASSERT_EQ(shown.zoom, zoom);
  const QRegion moved = Displaced(after, view, shown);
  if (moved.isEmpty())
    return; // nothing exchanged: allowed
  // The pressed tile's pixels must be on the screen at the place of the tile they went to.
  QRegion pressedContent;
  for (const QRect &band : moved)
    for (int py = band.top(); py <= band.bottom(); ++py)
      for (int px = band.left(); px <= band.right(); ++px)
        if (pressedTile.contains(Decoded(after, QPoint(px, py))))
          pressedContent += QRect(px, py, 1, 1);
  ASSERT_FALSE(pressedContent.isEmpty()) << "a tile out of sight was exchanged";
  const QRect exchangedWith = shown.OnScreen(TileOf(shown.PictureAt(pressedContent.boundingRect().topLeft())));
  EXPECT_TRUE((moved - shown.OnScreen(pressedTile) - exchangedWith).isEmpty()) << "more than two tiles changed";
}

INSTANTIATE_TEST_SUITE_P(Zoom, ReleaseFarBelow, ::testing::Values(3, 10));

TEST_F(DragInWindow, HoldingAtTheBottomEdgeReachesATileOutOfSightAndSwapsItWhereTheMarkWas) {
  const Placement start = OpenAndZoom(3);
  ASSERT_EQ(start.zoom, 3);
  const QRect view = start.shown;
  const int lastRowInSight = start.PictureAt(view.bottomLeft()).y() / tilePixels;
  const QPoint pressAt = view.topLeft() + QPoint(view.width() / 2, 30);
  const QRect pressedTile = TileOf(start.PictureAt(pressAt));

  ASSERT_TRUE(x.MoveMouse(pressAt));
  ASSERT_TRUE(x.Press());
  ASSERT_TRUE(PushPointerTo(QPoint(pressAt.x(), x.InnerRect(x.MainWindow()).bottom() + 200)));
  // Held at the bottom edge until the view has scrolled by more than three tiles.
  const bool scrolled = WaitFor(
      [&] {
        const auto placement = ReadPlacement(x.GrabScreen(), view);
        return placement && start.origin.y() - placement->origin.y() > 3 * tilePixels * 3;
      },
      15000);
  // Off the edge, the button still held: the scrolling stops and the mark follows.
  const QPoint releaseAt(pressAt.x(), view.bottom() - 60);
  ASSERT_TRUE(x.MoveMouse(releaseAt));
  ASSERT_TRUE(scrolled) << "the view did not scroll at its bottom edge";
  auto [held, placement] = Settled();
  x.Screenshot("held-after-scrolling");
  const QRect targetTile = TileOf(placement.PictureAt(releaseAt));
  EXPECT_GT(targetTile.top() / tilePixels, lastRowInSight) << "the target was in sight before the drag";
  const QRect targetMark = placement.OnScreen(targetTile) & view;
  const QRegion marked = Displaced(held, view, placement) - placement.OnScreen(pressedTile);
  EXPECT_EQ(marked.boundingRect(), targetMark) << "the target's mark is not on the tile under the pointer";

  ASSERT_TRUE(x.Release());
  const auto [after, shown] = Settled();
  x.Screenshot("released");
  EXPECT_EQ(shown.origin, placement.origin) << "the view moved on the release";
  const QPoint middle = targetMark.center();
  EXPECT_TRUE(pressedTile.contains(Decoded(after, middle))) << "the pressed tile did not land where the mark was";
  EXPECT_TRUE((Displaced(after, view, shown) - targetMark - shown.OnScreen(pressedTile)).isEmpty())
      << "more than the two tiles changed";
}

} // namespace
} // namespace e2e
