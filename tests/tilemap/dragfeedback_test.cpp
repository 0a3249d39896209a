// What a drag shows while the button is held: marks over the pressed tile and the target,
// a refused target said so, Escape, scrolling at the view's edges, and the tiles' tooltips.
#include "app/ids.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"
#include "tests/tilemap/canvasinput.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiletip.h"

#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <vector>

using DragFeedback = AppTest;

namespace {

// Casts the scroller control to a QScrollArea; the value of its vertical bar is how far the view
// has scrolled down, which the scrolling tests read before and after each tick.
QScrollBar *VerticalBar() { return static_cast<QScrollArea *>(ControlWidget(ViewScroller))->verticalScrollBar(); }

// Sends the periodic drag tick at a canvas point; the edge-scrolling tests feed it in place of a
// timer, one tick standing for a thirtieth of a second.
void Tick(QPoint at) { Feed(GadgetAt(ViewCanvas, GadgetDragTick, at.x(), at.y())); }

// The centre of the tile's square at the current zoom, so that a press lands inside the tile at
// any zoom; for a side of 48 pixels, tile (1, 1) spans 48 to 95 and QRect::center gives (71, 71).
QPoint Inside(int col, int row) { return TileOnCanvas(col, row).center(); }

// True when any pixel of area, its right and bottom edges included, has exactly colour; an empty
// area gives false.
bool Holds(const QImage &shown, const QRect &area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shown.pixel(x, y) == colour)
        return true;
  return false;
}

// The cursor shape tells the drag state: the tests expect an open hand when idle, a closed hand
// while dragging and a forbidden sign over a refused target.
Qt::CursorShape CanvasCursor() { return ControlWidget(ViewCanvas)->cursor().shape(); }

// The two tones of the marks and the red of a refused target, matched as exact pixel values.
const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), refusedRed = qRgb(230, 0, 0);

} // namespace

TEST_F(DragFeedback, MarksCoverOnlyThePressedTileAndTheTargetAndNeverThePicture) {
  const QImage picture = PatternPicture(96, 64); // 6 x 4 tiles
  OpenPicture(picture);
  ZoomTo(3);
  EXPECT_EQ(CanvasCursor(), Qt::OpenHandCursor);
  Press(Inside(1, 1));
  EXPECT_EQ(CanvasCursor(), Qt::ClosedHandCursor);
  // Differences from the picture enlarged by the zoom are what the drag drew; right after the
  // press they must frame the pressed tile and nothing else.
  QRegion marked = Differences(CanvasPixels(), Enlarged(picture, 3));
  EXPECT_EQ(marked.boundingRect(), TileOnCanvas(1, 1)) << "the pressed tile's frame, from the press on";

  MoveTo(Inside(4, 2));
  EXPECT_EQ(QPoint(toCol, toRow), QPoint(4, 2));
  const QImage shown = CanvasPixels();
  marked = Differences(shown, Enlarged(picture, 3));
  // Taking both tiles away from the marked region leaves any stray mark.
  EXPECT_TRUE((marked - TileOnCanvas(1, 1) - TileOnCanvas(4, 2)).isEmpty()) << "a mark outside the two tiles";
  for (const QRect &tile : {TileOnCanvas(1, 1), TileOnCanvas(4, 2)}) {
    EXPECT_EQ((marked & tile).boundingRect(), tile) << "each frame reaches its tile's edges";
    EXPECT_TRUE(Holds(shown, tile, black) && Holds(shown, tile, white)) << "two tones, to show on any colour";
  }
  // Each mark is moved to its tile's top-left corner so that the two frames are compared by shape
  // alone.
  EXPECT_NE((marked & TileOnCanvas(1, 1)).translated(-TileOnCanvas(1, 1).topLeft()),
            (marked & TileOnCanvas(4, 2)).translated(-TileOnCanvas(4, 2).topLeft()))
      << "the two marks look alike";
  EXPECT_EQ(WorkPicture(), picture) << "the marks went into the picture";

  Release(Inside(4, 2));
  // After the release the canvas shows the exchanged picture with no frame left over.
  EXPECT_EQ(CanvasPixels(), Enlarged(WorkPicture(), 3)) << "marks left after the release";
  EXPECT_NE(WorkPicture(), picture);
  EXPECT_EQ(CanvasCursor(), Qt::OpenHandCursor);
  ExpectNoDragPending();
}

TEST_F(DragFeedback, TargetThatCannotBeExchangedSaysSo) {
  // 40 x 24 at 16: whole tiles (0, 0) and (1, 0); column 2 and row 1 are partial.
  const QImage picture = PatternPicture(40, 24);
  struct Case {
    const char *name;
    QPoint from, to;
    bool refused;
  };
  // A partial tile is refused as the pressed tile or as the target; moving back onto the pressed
  // tile, even a partial one, is not refused, and its release exchanges nothing.
  const std::vector<Case> cases = {
      {"whole onto whole", {0, 0}, {1, 0}, false},           {"whole onto partial column", {0, 0}, {2, 0}, true},
      {"whole onto partial row", {1, 0}, {1, 1}, true},      {"partial onto whole", {2, 1}, {0, 0}, true},
      {"back onto the pressed tile", {2, 0}, {2, 0}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OpenPicture(picture);
    ZoomTo(4);
    Press(Inside(c.from.x(), c.from.y()));
    MoveTo(Inside(c.to.x(), c.to.y()));
    // Clipped to the canvas, so that the scan stays within the shown pixels.
    const QRect target = TileOnCanvas(c.to.x(), c.to.y()) & ControlWidget(ViewCanvas)->rect();
    EXPECT_EQ(Holds(CanvasPixels(), target, refusedRed), c.refused);
    EXPECT_EQ(CanvasCursor(), c.refused ? Qt::ForbiddenCursor : Qt::ClosedHandCursor);
    Release(Inside(c.to.x(), c.to.y()));
    EXPECT_EQ(CanvasPixels(), Enlarged(WorkPicture(), 4));
    // The picture stays as it was exactly when the target was refused or was the pressed tile
    // itself.
    EXPECT_EQ(WorkPicture() == picture, c.refused || c.from == c.to);
  }
}

TEST_F(DragFeedback, EscapeCancelsTheDrag) {
  const QImage picture = PatternPicture(96, 64);
  OpenPicture(picture);
  ZoomTo(2);
  const QImage before = CanvasPixels();
  Press(Inside(0, 0));
  MoveTo(Inside(3, 3));
  ASSERT_NE(CanvasPixels(), before);
  Feed(GadgetAt(ViewCanvas, GadgetDragCancelled));
  ExpectNoDragPending();
  EXPECT_EQ(CanvasPixels(), before);
  EXPECT_EQ(CanvasCursor(), Qt::OpenHandCursor);
  // After the cancel, moves with the button still held draw nothing, and the release neither
  // exchanges tiles, counts a remap nor enables the reset button.
  MoveTo(Inside(2, 2)); // the button is still held
  EXPECT_EQ(CanvasPixels(), before);
  Release(Inside(2, 2));
  EXPECT_EQ(WorkPicture(), picture);
  EXPECT_EQ(remapped, 0);
  EXPECT_FALSE(ControlEnabled(ResetMapButton));
  ExpectNoDragPending();
}

// With no picture open, a press, a move and a tick must draw nothing, and the closed hand must not
// appear.
TEST_F(DragFeedback, NothingIsDrawnWithoutAPicture) {
  const QImage before = CanvasPixels();
  Press(QPoint(10, 10));
  MoveTo(QPoint(200, 100));
  Tick(QPoint(255, 255));
  EXPECT_EQ(CanvasPixels(), before);
  EXPECT_NE(CanvasCursor(), Qt::ClosedHandCursor);
  Release(QPoint(200, 100));
  ExpectNoDragPending();
}

TEST_F(DragFeedback, MarksFollowTheZoomDuringTheDrag) {
  const QImage picture = PatternPicture(96, 64);
  OpenPicture(picture);
  Press(Inside(2, 1));
  // One wheel notch of 120 takes the zoom from 1 to 2 in the middle of the drag, and the frame is
  // expected to be redrawn at the new scale.
  Feed(WheelTurned(120));
  ASSERT_EQ(zoom, 2);
  const QRegion marked = Differences(CanvasPixels(), Enlarged(picture, 2));
  EXPECT_EQ(marked.boundingRect(), TileOnCanvas(2, 1));
}

TEST_F(DragFeedback, HoldingThePointerAtAnEdgeScrollsFasterTheLongerItIsHeldUpToAViewASecond) {
  OpenPicture(PatternPicture(1000, 1000));
  ZoomTo(10); // 10000 x 10000 on the canvas: the view scrolls both ways
  const auto visible = [] {
    return QRect(CanvasVisibleLeft(ViewCanvas), CanvasVisibleTop(ViewCanvas), CanvasVisibleWidth(ViewCanvas),
                 CanvasVisibleHeight(ViewCanvas));
  };
  Tick(QPoint(visible().center().x(), visible().bottom())); // no press: nothing
  EXPECT_EQ(VerticalBar()->value(), 0);

  Press(visible().center());
  const int height = visible().height();
  // For a visible height of 600 pixels, the top speed is 20 pixels a tick.
  const double topStep = height / 30.0; // one view height a second, at 30 ticks a second
  std::vector<int> steps;
  for (int tick = 0; tick < 150; ++tick) { // five seconds
    const int before = VerticalBar()->value();
    Tick(QPoint(visible().center().x(), visible().bottom())); // the pointer kept at the bottom edge
    steps.push_back(VerticalBar()->value() - before);
  }
  // The steps must start between 1 and a fifth of the top speed, never shrink, still be short of
  // the top at tick 45 and stay within 1 of it from tick 66 on.
  EXPECT_GE(steps.front(), 1);
  EXPECT_LE(steps.front(), topStep / 5) << "a slow start, for a target close by";
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end())) << "the scrolling slowed down";
  EXPECT_LT(steps[45], topStep - 1) << "the top speed came before two seconds";
  for (int tick = 66; tick < 150; ++tick)
    ASSERT_NEAR(steps[tick], topStep, 1) << "at tick " << tick << ", after more than two seconds";
  const int fiveSeconds = VerticalBar()->value();
  // The slow start costs distance, so five seconds cover between three and five view heights.
  EXPECT_LT(fiveSeconds, 5 * height) << "more than a view a second";
  EXPECT_GT(fiveSeconds, 3 * height) << "far slower than a view a second";

  // Back from the edge, still in its band: slower, at once.
  const int atHalfBand = VerticalBar()->value();
  // Half the edge band away from the edge gives half the top speed on the very next tick, without
  // starting the ramp again.
  Tick(QPoint(visible().center().x(), visible().bottom() - viewEdgeBand / 2));
  EXPECT_NEAR(VerticalBar()->value() - atHalfBand, topStep / 2, 1.5);

  // 1200 more ticks at the edge are enough to reach the bar's maximum, where scrolling stops.
  for (int tick = 0; tick < 1200; ++tick)
    Tick(QPoint(visible().center().x(), visible().bottom()));
  EXPECT_EQ(VerticalBar()->value(), VerticalBar()->maximum()) << "the end of the sheet was not reached";

  const int bottom = VerticalBar()->value();
  // A tick away from the edges stops the scrolling and sets edgeTicks back to 0, so the next edge
  // tick starts slowly again.
  Tick(visible().center()); // away from the edges: it stops, and starts slowly again
  EXPECT_EQ(VerticalBar()->value(), bottom);
  EXPECT_EQ(edgeTicks, 0);
  Tick(QPoint(visible().center().x(), visible().top()));
  const int slowAgain = bottom - VerticalBar()->value();
  EXPECT_GE(slowAgain, 1);
  EXPECT_LE(slowAgain, topStep / 5);

  // After the cancel, a tick at the top edge must leave the bar where it was.
  Feed(GadgetAt(ViewCanvas, GadgetDragCancelled));
  Tick(QPoint(visible().center().x(), visible().top()));
  EXPECT_EQ(VerticalBar()->value(), bottom - slowAgain) << "a cancelled drag still scrolls";
}

TEST_F(DragFeedback, ReleaseAfterScrollingLandsWhereTheTargetMarkWas) {
  const QImage picture = PatternPicture(400, 400);
  OpenPicture(picture);
  ZoomTo(4);
  Press(Inside(0, 0));
  // The pointer rests at the bottom edge of the view while the canvas moves under it.
  const auto bottomEdge = [] {
    return QPoint(Inside(0, 0).x(), CanvasVisibleTop(ViewCanvas) + CanvasVisibleHeight(ViewCanvas) - 1);
  };
  for (int tick = 0; tick < 60; ++tick)
    Tick(bottomEdge());
  const QPoint pointer = bottomEdge();
  MoveTo(pointer); // as the canvas reports once it moved under the resting pointer
  const QPoint target(toCol, toRow);
  // At 64 pixels a row here, a target whose top lies past 480 could only be reached by scrolling.
  ASSERT_GT(target.y() * 64, 480) << "the target was on screen before the drag";
  Release(pointer);
  // The exchange puts number 0 at the target and the target's home number, row times tileCols plus
  // col, at (0, 0).
  EXPECT_EQ(TileCell(target.x(), target.y()), 0);
  EXPECT_EQ(TileCell(0, 0), target.y() * tileCols + target.x());
}

TEST_F(DragFeedback, TooltipTellsTheTileItsNumberAndWhereThatNumberIsAtHome) {
  OpenPicture(PatternPicture(72, 40)); // 4 x 2 whole tiles, a partial column and row
  Press(Inside(3, 1));
  Release(Inside(1, 0));
  // 99 lies outside the sheet's numbers, which run from 0 to 7 for its 4 x 2 whole tiles.
  TileCell(0, 1) = 99; // as a map file may hold
  struct Case {
    int col, row;
    const char *text;
  };
  // After (3, 1) and (1, 0) were exchanged, (1, 0) holds 7, that is 1 * 4 + 3, and (3, 1) holds 1;
  // column 4 and row 2 are the partial edge tiles.
  const std::vector<Case> cases = {
      {0, 0, "Tile (0, 0): number 0, at home"},
      {1, 0, "Tile (1, 0): number 7, moved from (3, 1)"},
      {3, 1, "Tile (3, 1): number 1, moved from (1, 0)"},
      {0, 1, "Tile (0, 1): number 99, not a tile of this sheet"},
      {4, 0, "Tile (4, 0): partial edge tile, not numbered"},
      {2, 2, "Tile (2, 2): partial edge tile, not numbered"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TileTipText(c.col, c.row), c.text);

  ZoomTo(3);
  // Hovering shows the text of the tile under the pointer as a tooltip, while the status bar's
  // first field stays empty.
  Feed(GadgetAt(ViewCanvas, GadgetHovered, Inside(1, 0).x(), Inside(1, 0).y()));
  EXPECT_EQ(QToolTip::text(), "Tile (1, 0): number 7, moved from (3, 1)");
  EXPECT_EQ(StatusText(0), "") << "the first field of the status bar stays empty";
  // While a drag is under way, hovering must not show the tile's tooltip.
  Press(Inside(0, 0));
  Feed(GadgetAt(ViewCanvas, GadgetHovered, Inside(0, 0).x(), Inside(0, 0).y()));
  EXPECT_NE(QToolTip::text(), "Tile (0, 0): number 0, at home") << "a tooltip during a drag";
  Release(Inside(0, 0));
}
