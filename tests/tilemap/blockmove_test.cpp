// Block moves: selecting a rectangle of whole tiles with Shift and the left button,
// moving it by dragging or by Alt and an arrow, and what each move does to the pixels
// and the map.
#include "app/history.h"
#include "app/ids.h"
#include "app/state.h"
#include "platform/imagelib.h"
#include "tests/support/apptest.h"
#include "tilemap/blockdrag.h"
#include "tilemap/blockmove.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <QImage>
#include <algorithm>
#include <tuple>
#include <vector>

using BlockMoves = AppTest;

namespace {

// The tile numbers of a cols x rows sheet, in reading order, after block moves by
// (dx, dy): the block's tiles land at the target in their order, and the tiles the target
// covers go, in reading order, to the cells the block left, in reading order.
std::vector<int32_t> ModelMove(std::vector<int32_t> numbers, int cols, TileBlock block, int dx, int dy) {
  const std::vector<int32_t> before = numbers;
  auto in = [](const TileBlock &b, int col, int row) {
    return col >= b.col && col < b.col + b.cols && row >= b.row && row < b.row + b.rows;
  };
  const TileBlock target{block.col + dx, block.row + dy, block.cols, block.rows};
  std::vector<int> left, covered; // reading-order indices
  const int rows = int(numbers.size()) / cols;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      if (in(block, col, row) && !in(target, col, row))
        left.push_back(row * cols + col);
      if (in(target, col, row) && !in(block, col, row))
        covered.push_back(row * cols + col);
      if (in(block, col, row))
        numbers[size_t((row + dy) * cols + col + dx)] = before[size_t(row * cols + col)];
    }
  for (size_t k = 0; k < left.size(); ++k)
    numbers[size_t(left[k])] = before[size_t(covered[k])];
  return numbers;
}

// The picture whose tile at every cell is the original tile its map number names: what
// the pixels must be after any rearrangement of whole tiles.
QImage ByNumbers(const QImage &original, int pitch) {
  QImage result = original.copy();
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col) {
      const int number = TileCell(col, row), homeCol = number % tileCols, homeRow = number / tileCols;
      for (int y = 0; y < pitch; ++y)
        for (int x = 0; x < pitch; ++x)
          result.setPixel(col * pitch + x, row * pitch + y, original.pixel(homeCol * pitch + x, homeRow * pitch + y));
    }
  return result;
}

// The alpha of every pixel of the working picture.
QImage WorkAlphaImage() {
  QImage alpha(ImageWidth(workImage), ImageHeight(workImage), QImage::Format_Alpha8);
  for (int y = 0; y < alpha.height(); ++y)
    for (int x = 0; x < alpha.width(); ++x)
      alpha.scanLine(y)[x] = ImageRowConst(workImage, y)[4 * x + 3];
  return alpha;
}

QPoint CellMiddle(int col, int row) {
  const int side = CellPitch() * zoom;
  return QPoint(col * side + side / 2, row * side + side / 2);
}
void Gadget(int type, QPoint at) { Feed(GadgetAt(ViewCanvas, type, at.x(), at.y())); }
void Select(QPoint from, QPoint to) {
  Gadget(GadgetShiftPressed, CellMiddle(from.x(), from.y()));
  Gadget(GadgetLeftMoved, CellMiddle(to.x(), to.y()));
  Gadget(GadgetLeftReleased, CellMiddle(to.x(), to.y()));
}
void Drag(QPoint from, QPoint to) {
  Gadget(GadgetLeftPressed, CellMiddle(from.x(), from.y()));
  Gadget(GadgetLeftMoved, CellMiddle(to.x(), to.y()));
  Gadget(GadgetLeftReleased, CellMiddle(to.x(), to.y()));
}

} // namespace

TEST_F(BlockMoves, MovesGiveThePixelsAndNumbersOfTheModel) {
  // 7 x 5 whole tiles of 16 and a partial column and row.
  const QImage picture = PatternPicture(7 * 16 + 5, 5 * 16 + 9);
  struct Case {
    const char *name;
    TileBlock block;
    int dx, dy;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"disjoint exchange", {0, 0, 2, 2}, 4, 3, true},
      {"disjoint, side by side", {1, 1, 3, 2}, 3, 0, true},
      {"overlap to the right", {1, 1, 3, 2}, 1, 0, true},
      {"overlap to the left", {2, 2, 4, 2}, -2, 0, true},
      {"overlap down", {1, 0, 3, 3}, 0, 2, true},
      {"overlap up", {0, 1, 7, 4}, 0, -1, true},
      {"overlap down and left", {2, 0, 3, 3}, -1, 2, true},
      {"overlap up and right", {1, 2, 4, 3}, 2, -1, true},
      {"one tile, as a swap", {3, 2, 1, 1}, 2, 1, true},
      {"whole sheet onto itself", {0, 0, 7, 5}, 0, 0, false},
      {"beyond the whole tiles", {4, 3, 2, 2}, 2, 0, false},
      {"from a partial column", {6, 0, 2, 1}, -3, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OpenPicture(picture);
    SwapTiles(0, 0, 6, 4); // a map that is not in order to start from
    const std::vector<int32_t> before = MapNumbers();
    const QByteArray bytes = WorkBytes();
    EXPECT_EQ(MoveBlock(c.block, c.dx, c.dy), c.moves);
    if (!c.moves) {
      EXPECT_EQ(MapNumbers(), before);
      EXPECT_EQ(WorkBytes(), bytes);
      continue;
    }
    EXPECT_EQ(MapNumbers(), ModelMove(before, 7, c.block, c.dx, c.dy));
    EXPECT_EQ(WorkPicture(), ByNumbers(picture, 16));
    EXPECT_EQ(remapped, 1);
    // Moving the landed block back undoes it exactly.
    EXPECT_TRUE(MoveBlock({c.block.col + c.dx, c.block.row + c.dy, c.block.cols, c.block.rows}, -c.dx, -c.dy));
    EXPECT_EQ(MapNumbers(), before);
    EXPECT_EQ(WorkBytes(), bytes);
  }
}

TEST_F(BlockMoves, OneTileIsASwapAndGridsAndAlphaStayInPlace) {
  QImage picture = PatternPicture(5 * 16, 4 * 16).convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, (picture.pixel(x, y) & 0xFFFFFF) | uint32_t((x * 7 + y) & 0xFF) << 24);
  OpenPicture(picture);
  SwapTiles(1, 1, 3, 2);
  const QByteArray swapped = WorkBytes();
  SwapTiles(1, 1, 3, 2);
  ASSERT_TRUE(MoveBlock({1, 1, 1, 1}, 2, 1));
  EXPECT_EQ(WorkBytes(), swapped) << "every pixel's alpha stays with its place, as a swap keeps it";
  for (const auto &[block, dx, dy] : {std::tuple{TileBlock{0, 0, 2, 3}, 0, 1}, std::tuple{TileBlock{1, 0, 3, 2}, 1, 0},
                                      std::tuple{TileBlock{0, 0, 2, 2}, 1, 1}}) {
    ASSERT_TRUE(MoveBlock(block, dx, dy));
    EXPECT_EQ(WorkPicture(), ByNumbers(picture.convertToFormat(QImage::Format_RGB888), 16));
  }
  EXPECT_EQ(WorkAlphaImage(), picture.convertToFormat(QImage::Format_Alpha8)) << "alpha moved with the colours";
}

TEST_F(BlockMoves, ShiftDragSelectsWholeTilesOnly) {
  OpenPicture(PatternPicture(6 * 16 + 8, 4 * 16 + 8)); // a partial column 6 and row 4
  ZoomTo(2);
  struct Case {
    const char *name;
    QPoint from, to;
    TileBlock selected;
  };
  const std::vector<Case> cases = {
      {"one tile", {2, 1}, {2, 1}, {2, 1, 1, 1}},
      {"dragged up and left", {4, 3}, {1, 0}, {1, 0, 4, 4}},
      {"across the partial edges", {3, 2}, {6, 4}, {3, 2, 3, 2}},
      {"the partial corner alone", {6, 4}, {6, 4}, {0, 0, 0, 0}},
      {"the whole sheet", {0, 0}, {6, 4}, {0, 0, 6, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.from, c.to);
    EXPECT_EQ(Selection(), c.selected);
    EXPECT_EQ(fromCol, -1) << "the press is over";
  }
  EXPECT_EQ(StepsToUndo(), 0u) << "a selection is no step";
}

TEST_F(BlockMoves, EscapeAndAPlainClickOutsideClearTheSelection) {
  OpenPicture(PatternPicture(6 * 16, 4 * 16));
  Select({1, 1}, {2, 2});
  Gadget(GadgetDragCancelled, QPoint());
  EXPECT_EQ(Selection().cols, 0);
  Select({1, 1}, {2, 2});
  Drag({4, 0}, {4, 0});
  EXPECT_EQ(Selection().cols, 0);
  EXPECT_EQ(remapped, 0);
  // Escape during a block drag cancels only the drag.
  Select({1, 1}, {2, 2});
  Gadget(GadgetLeftPressed, CellMiddle(1, 1));
  Gadget(GadgetLeftMoved, CellMiddle(3, 1));
  Gadget(GadgetDragCancelled, QPoint());
  Gadget(GadgetLeftReleased, CellMiddle(3, 1));
  EXPECT_EQ(Selection(), (TileBlock{1, 1, 2, 2}));
  EXPECT_EQ(remapped, 0);
}

TEST_F(BlockMoves, DraggingTheSelectionMovesTheBlockKeepingTheGrabPoint) {
  const QImage picture = PatternPicture(8 * 16, 6 * 16);
  OpenPicture(picture);
  ZoomTo(3);
  Select({1, 1}, {2, 3});
  const std::vector<int32_t> before = MapNumbers();
  Drag({2, 2}, {5, 3}); // grabbed at the block's second column and row: the block goes to (4, 2)
  EXPECT_EQ(MapNumbers(), ModelMove(before, 8, {1, 1, 2, 3}, 3, 1));
  EXPECT_EQ(WorkPicture(), ByNumbers(picture, 16));
  EXPECT_EQ(Selection(), (TileBlock{4, 2, 2, 3})) << "the selection stands on the block's new place";
  const std::vector<int32_t> moved = MapNumbers();
  Drag({4, 2}, {7, 2}); // would reach column 9: does not fit
  Drag({5, 4}, {5, 4}); // onto itself
  EXPECT_EQ(MapNumbers(), moved);
  EXPECT_EQ(Selection(), (TileBlock{4, 2, 2, 3}));
}

TEST_F(BlockMoves, AltArrowsNudgeWithinTheWholeTiles) {
  const QImage picture = PatternPicture(5 * 16, 4 * 16);
  OpenPicture(picture);
  Select({1, 1}, {2, 2});
  std::vector<int32_t> expected = MapNumbers();
  const int steps[][2] = {{1, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}, {0, -1}};
  for (const auto &step : steps) {
    const TileBlock block = Selection();
    const bool fits = BlockFits(block, step[0], step[1]);
    if (fits)
      expected = ModelMove(expected, 5, block, step[0], step[1]);
    Gadget(GadgetNudged, QPoint(step[0], step[1]));
    EXPECT_EQ(MapNumbers(), expected);
    EXPECT_EQ(Selection().col, block.col + (fits ? step[0] : 0));
  }
  EXPECT_EQ(WorkPicture(), ByNumbers(picture, 16));
  Feed(Clicked(ResetMapButton));
  EXPECT_EQ(WorkPicture(), picture) << "Reset Map puts every tile home after block moves";
}

TEST_F(BlockMoves, SelectionEndsWithAGridOrATileModeChangeAndHasNoTilesWithoutWholeTiles) {
  OpenPicture(PatternPicture(6 * 16, 4 * 16));
  Select({1, 1}, {2, 2});
  Feed(Clicked(AddGridButton));
  EXPECT_EQ(Selection().cols, 0);
  Feed(Clicked(RemoveGridButton));
  OpenPicture(PatternPicture(12, 10)); // no whole tile
  Select({0, 0}, {0, 0});
  EXPECT_EQ(Selection().cols, 0);
  Gadget(GadgetNudged, QPoint(1, 0));
  EXPECT_EQ(remapped, 0);
}

TEST_F(BlockMoves, EveryMoveAndNudgeIsOneStepUndoneAndRedoneExactly) {
  const QImage picture = PatternPicture(6 * 16 + 3, 5 * 16);
  OpenPicture(picture);
  SwapTiles(0, 4, 5, 0);
  std::vector<QByteArray> bytes = {WorkBytes()};
  std::vector<std::vector<int32_t>> maps = {MapNumbers()};
  Select({0, 0}, {2, 1});
  Drag({1, 1}, {2, 3}); // overlapping: by (1, 2)
  Gadget(GadgetNudged, QPoint(0, -1));
  Drag({2, 2}, {5, 2}); // would reach the partial column: no step
  Drag({3, 2}, {3, 2}); // onto itself: no step
  Select({4, 3}, {5, 4});
  Drag({5, 4}, {1, 3}); // apart
  ASSERT_EQ(StepsToUndo(), 3u);
  EXPECT_LE(HistoryBytes(), 3 * 64u) << "a block step keeps its rectangle and offset, no pixels";
  const QByteArray last = WorkBytes();
  const std::vector<int32_t> lastMap = MapNumbers();
  for (int step = 0; step < 3; ++step)
    Feed(MenuChosen(UndoShortcut));
  EXPECT_EQ(WorkBytes(), bytes[0]);
  EXPECT_EQ(MapNumbers(), maps[0]);
  EXPECT_EQ(remapped, 1) << "the swap before stays";
  EXPECT_EQ(Selection(), (TileBlock{0, 0, 3, 2})) << "undo puts the selection back on the block";
  for (int step = 0; step < 3; ++step)
    Feed(MenuChosen(RedoShortcut));
  EXPECT_EQ(WorkBytes(), last);
  EXPECT_EQ(MapNumbers(), lastMap);
  Feed(Clicked(ResetMapButton));
  EXPECT_EQ(WorkPicture(), picture);
}
