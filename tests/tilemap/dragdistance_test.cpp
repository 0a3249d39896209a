// A press becomes a drag only once the pointer has moved far enough; undo, redo, Escape
// and the right button end a drag without an exchange.
#include "app/ids.h"
#include "app/state.h"
#include "tests/support/apptest.h"
#include "tests/tilemap/canvasinput.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <QApplication>
#include <QImage>
#include <vector>

using DragDistance = AppTest;

namespace {} // namespace

TEST_F(DragDistance, ThresholdIsThePlatformsDistanceOrHalfATileOnScreenWhicheverIsLess) {
  QApplication::setStartDragDistance(10);
  struct Case {
    int tiles, grid, factor, threshold;
  };
  const std::vector<Case> cases = {
      {8, 0, 1, 4},  // half of an 8-pixel tile: a neighbour stays within reach
      {8, 1, 1, 4},  // 9 pixels a tile, half of it rounded down
      {16, 0, 1, 8}, //
      {8, 0, 2, 8},  //
      {8, 0, 3, 10}, // 24 pixels a tile: the platform's distance
      {16, 1, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tiles << "+" << c.grid << " at zoom " << c.factor);
    tileSize = c.tiles;
    gridOn = c.grid;
    zoom = c.factor;
    EXPECT_EQ(DragThreshold(), c.threshold);
  }
  QApplication::setStartDragDistance(3);
  zoom = 10;
  EXPECT_EQ(DragThreshold(), 3);
}

TEST_F(DragDistance, ASlipAcrossABorderSwapsNothingWhileAMoveOfTheThresholdDoes) {
  QApplication::setStartDragDistance(10);
  const QImage picture = PatternPicture(64, 64);
  struct Case {
    const char *name;
    int tiles, factor;
    std::vector<QPoint> path; // press, moves, release
    bool exchanged;
  };
  const std::vector<Case> cases = {
      {"zoom 1, 8x8: two pixels across the border", 8, 1, {{6, 3}, {7, 3}, {8, 3}}, false},
      {"zoom 1, 8x8: a release two pixels over without moves", 8, 1, {{7, 3}, {9, 3}}, false},
      {"zoom 1, 8x8: four pixels reach the neighbour", 8, 1, {{6, 3}, {8, 3}, {10, 3}}, true},
      {"zoom 1, 8x8: three across and one down", 8, 1, {{6, 3}, {9, 4}}, true},
      {"zoom 3, 16x16: 9 pixels are a slip", 16, 3, {{45, 20}, {50, 24}, {52, 22}}, false},
      {"zoom 3, 16x16: 10 pixels are a drag", 16, 3, {{45, 20}, {55, 20}}, true},
      {"a drag once begun may come back close to the press", 8, 1, {{6, 3}, {12, 3}, {8, 3}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OpenPicture(picture);
    tileSize = c.tiles;
    InitTileMap();
    remapped = 0;
    zoom = c.factor;
    Press(c.path.front());
    for (size_t step = 1; step + 1 < c.path.size(); ++step)
      MoveTo(c.path[step]);
    Release(c.path.back());
    EXPECT_EQ(WorkPicture() != picture, c.exchanged);
    EXPECT_EQ(remapped, c.exchanged ? 1 : 0);
    EXPECT_EQ(fromCol, -1);
  }
}

// Swap (1,1) with (10,7), press on (10,7), drag, undo, release on (5,5): the undo puts the
// grabbed tile home and ends the drag, so that the release exchanges nothing.
TEST_F(DragDistance, UndoAndRedoDuringADragEndItFirstAndTheReleaseExchangesNothing) {
  const QImage picture = PatternPicture(16 * 12, 16 * 9);
  const auto at = [](int col, int row) { return QPoint(col * 16 + 8, row * 16 + 8); };
  for (int key : {UndoShortcut, RedoShortcut}) {
    SCOPED_TRACE(key == UndoShortcut ? "undo" : "redo");
    OpenPicture(picture);
    Press(at(1, 1));
    Release(at(10, 7));
    const QImage swapped = WorkPicture();
    if (key == RedoShortcut)
      Feed(MenuChosen(UndoShortcut)); // something to redo
    const std::vector<int32_t> mapBefore = MapNumbers();
    Press(at(10, 7));
    MoveTo(at(8, 6));
    Feed(MenuChosen(key));
    EXPECT_EQ(fromCol, -1) << "the drag went on";
    MoveTo(at(6, 5));
    Release(at(5, 5));
    // Exactly the step of the key, and nothing from the release.
    EXPECT_EQ(WorkPicture(), key == UndoShortcut ? picture : swapped);
    const std::vector<int32_t> map = MapNumbers();
    EXPECT_EQ(map[5 * 12 + 5], 5 * 12 + 5) << "the release exchanged the tile at (5, 5)";
    EXPECT_NE(map, mapBefore) << "the key did nothing";
    Feed(MenuChosen(UndoShortcut));
    EXPECT_EQ(WorkPicture(), picture) << "one step too many or too few was recorded";
  }
}

TEST_F(DragDistance, EscapeAndTheRightButtonCancelADrag) {
  const QImage picture = PatternPicture(64, 64);
  OpenPicture(picture);
  for (int cancel : {0, 1}) {
    Press(QPoint(8, 8));
    MoveTo(QPoint(40, 40));
    ASSERT_EQ(toCol, 2);
    Feed(GadgetAt(ViewCanvas, GadgetDragCancelled)); // as the canvas reports Escape and the right button
    EXPECT_EQ(fromCol, -1) << cancel;
    Release(QPoint(40, 40));
    EXPECT_EQ(WorkPicture(), picture);
  }
}
