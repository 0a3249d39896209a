// The overlays over the view: tile lines, numbers, moved tiles and copies, turned on from
// the view's context menu or its keys, drawn over the enlarged picture and never into it.
#include "app/ids.h"
#include "app/state.h"
#include "platform/overlays.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"
#include "tests/tilemap/canvasinput.h"
#include "tilemap/blockmove.h"
#include "tilemap/swap.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiletip.h"
#include "tilemap/viewoverlays.h"

#include <QAction>
#include <QImage>
#include <vector>

using Overlays = AppTest;

namespace {

// Two regions are equal when neither has any part the other lacks; QRegion's own comparison can
// differ for equal areas built from different rectangles.
bool Same(const QRegion &a, const QRegion &b) { return (a - b).isEmpty() && (b - a).isEmpty(); }

// The overlay marked exactly these tiles: something on each, reaching its edges, nothing elsewhere.
void ExpectMarkedTiles(const QRegion &marked, const std::vector<QRect> &tiles) {
  QRegion all;
  for (const QRect &tile : tiles) {
    all += tile;
    // The marks inside one tile must have that tile as their bounding rectangle, so they touch all
    // four edges of it.
    EXPECT_EQ((marked & tile).boundingRect(), tile);
  }
  // The union of all expected tiles leaves nothing over, so a mark on any other tile fails here.
  EXPECT_TRUE((marked - all).isEmpty()) << "marks outside the tiles";
}

// Finds the canvas context-menu action by its object name "canvasItem<id>"; returns null when
// there is no such entry.
QAction *Entry(int id) {
  for (QAction *action : ControlWidget(ViewCanvas)->actions())
    if (action->objectName() == QString("canvasItem%1").arg(id))
      return action;
  return nullptr;
}

// A picture of 4 x 3 tiles of 16 pixels: tiles (0, 0), (2, 0) and (1, 2) are plain
// green, every other tile its own pattern.
QImage PictureWithCopies() {
  QImage picture = PatternPicture(64, 48);
  // These three tiles get identical pixels, so each is a copy of the other two, while the pattern
  // keeps every other tile unique.
  for (const QPoint tile : {QPoint(0, 0), QPoint(2, 0), QPoint(1, 2)})
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        picture.setPixel(tile.x() * 16 + x, tile.y() * 16 + y, qRgb(0, 200, 0));
  return picture;
}

} // namespace

TEST_F(Overlays, ContextMenuEntriesShowTheirKeysAndFollowTheState) {
  struct Case {
    int id;
    const char *text, *key;
    int flag;
  };
  const std::vector<Case> cases = {{MenuTileLines, "Tile lines", "L", OverlayLines},
                                   {MenuTileNumbers, "Tile numbers", "N", OverlayNumbers},
                                   {MenuMovedTiles, "Moved tiles", "M", OverlayMoved},
                                   {MenuCopies, "Copies", "C", OverlayCopies}};
  OpenPicture(PatternPicture(64, 48));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    QAction *entry = Entry(c.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), c.text);
    EXPECT_EQ(entry->shortcut().toString(), c.key);
    // With a widget shortcut, the bare letter fires only while the canvas has focus.
    EXPECT_EQ(entry->shortcutContext(), Qt::WidgetShortcut) << "a single letter must not reach other controls";
    EXPECT_FALSE(entry->isChecked()) << "every overlay is off at start";
    Feed(MenuChosen(c.id));
    // Only one overlay is on at a time here, so the whole bit set equals that entry's flag.
    EXPECT_EQ(overlays, c.flag);
    EXPECT_TRUE(entry->isChecked());
    Feed(MenuChosen(c.id));
    EXPECT_EQ(overlays, 0);
    EXPECT_FALSE(entry->isChecked());
  }
}

TEST_F(Overlays, EachDrawsOnlyWhereItShouldAndNeverIntoThePicture) {
  const QImage picture = PictureWithCopies();
  OpenPicture(picture);
  // Tiles (1, 0) and (3, 1) trade places, giving the moved-tiles overlay exactly two tiles to
  // tint.
  SwapTiles(1, 0, 3, 1);
  ZoomTo(3);
  // Each source pixel becomes a 3 x 3 block, which is what the canvas shows with no overlay on.
  const QImage plain = Enlarged(WorkPicture(), 3);
  const QRect canvas(0, 0, 64 * 3, 48 * 3);
  struct Case {
    const char *name;
    int id;
    QRegion where; // the overlay changes pixels here and nowhere else
  };
  // At zoom 3 a tile is 48 pixels wide, so 4 columns have inner edges at x 48, 96 and 144, and 3
  // rows have them at y 48 and 96.
  QRegion lines;
  for (int x : {48, 96, 144})
    lines += QRect(x, 0, 1, canvas.height());
  for (int y : {48, 96})
    lines += QRect(0, y, canvas.width(), 1);
  const std::vector<Case> cases = {
      {"lines on every inner tile edge", MenuTileLines, lines},
      {"moved tiles tinted whole", MenuMovedTiles, QRegion(TileOnCanvas(1, 0)) + TileOnCanvas(3, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Feed(MenuChosen(c.id));
    EXPECT_TRUE(Same(Differences(CanvasPixels(), plain), c.where));
    Feed(MenuChosen(c.id));
    EXPECT_EQ(CanvasPixels(), plain) << "the overlay stays when turned off";
  }

  // Numbers stay on from here, and each 48-pixel tile has room for its number.
  Feed(MenuChosen(MenuTileNumbers));
  QRegion numbered = Differences(CanvasPixels(), plain);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_FALSE((numbered & TileOnCanvas(col, row)).isEmpty()) << "no number on tile " << col << ", " << row;
  // The working bytes are taken before the other overlays are turned on, to prove later that none
  // of them wrote into the picture.
  const QByteArray bytes = WorkBytes();
  for (int id : {MenuTileLines, MenuMovedTiles, MenuCopies})
    Feed(MenuChosen(id));
  // Tile (0, 0) has copies, so with the pointer on it the copies overlay also has something to
  // draw.
  Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, TileOnCanvas(0, 0).center().x(), TileOnCanvas(0, 0).center().y()));
  for (int factor : {3, 10}) {
    ZoomTo(factor);
    EXPECT_NE(CanvasPixels(), Enlarged(WorkPicture(), factor));
  }
  EXPECT_EQ(WorkBytes(), bytes) << "an overlay went into the picture";
}

// A repaint of part of the view, as after a scroll or an exposed strip, shows what the
// whole view shows there: the lines' dashes and the outlines follow the view, not the
// part painted.
TEST_F(Overlays, APartOfTheViewIsPaintedAsTheWholeViewShowsIt) {
  OpenPicture(PictureWithCopies());
  SwapTiles(1, 0, 3, 1);
  ZoomTo(3);
  for (int id : {MenuTileLines, MenuMovedTiles, MenuTileNumbers, MenuCopies})
    Feed(MenuChosen(id));
  Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, TileOnCanvas(2, 0).center().x(), TileOnCanvas(2, 0).center().y()));
  const QImage whole = CanvasPixels();
  // The parts cross tile lines and outlines: 47, 95 straddles the line crossing at 48, 96, and the
  // last part reaches the canvas corner at 192, 144.
  for (const QRect part :
       {QRect(5, 7, 100, 61), QRect(47, 95, 3, 3), QRect(40, 90, 60, 20), QRect(150, 100, 42, 44)}) {
    SCOPED_TRACE(QString("part at %1, %2").arg(part.x()).arg(part.y()).toStdString());
    QImage painted(part.size(), QImage::Format_RGB32);
    // Only the part is rendered, placed at the image origin, so it can be compared with the same
    // rectangle cut from the whole view.
    ControlWidget(ViewCanvas)->render(&painted, QPoint(), QRegion(part));
    EXPECT_EQ(painted.convertToFormat(QImage::Format_RGB888), whole.copy(part));
  }
}

// 512 / 16 gives 32 x 32 tiles numbered 0 to 1023 in reading order.
TEST_F(Overlays, NumbersOnlyWhereTheyFit) {
  // 1024 tiles of 16 pixels: at zoom 1 no number of three digits or more fits in 16 pixels.
  OpenPicture(PatternPicture(512, 512));
  const QImage plain = Enlarged(WorkPicture(), 1);
  Feed(MenuChosen(MenuTileNumbers));
  const QRegion numbered = Differences(CanvasPixels(), plain);
  EXPECT_FALSE((numbered & QRect(0, 0, 16, 16)).isEmpty()) << "number 0 fits";
  // Below y 112, the seventh row of tiles, every number is 224 or more, so no mark may appear
  // there.
  EXPECT_TRUE((numbered - QRect(0, 0, 512, 7 * 16)).isEmpty())
      << "numbers of 100 and more drawn where they cannot be read";
}

TEST_F(Overlays, CopiesOfTheTileUnderThePointerAreOutlined) {
  OpenPicture(PictureWithCopies());
  ZoomTo(2);
  Feed(MenuChosen(MenuCopies));
  const QImage plain = Enlarged(WorkPicture(), 2);
  EXPECT_EQ(CanvasPixels(), plain) << "nothing is outlined before the pointer rests on a tile";
  // The pointer rests on green tile (2, 0): its two copies are outlined, and the tile itself is
  // not.
  Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, TileOnCanvas(2, 0).center().x(), TileOnCanvas(2, 0).center().y()));
  ExpectMarkedTiles(Differences(CanvasPixels(), plain), {TileOnCanvas(0, 0), TileOnCanvas(1, 2)});
  // A copy moved by a swap is outlined where it went.
  SwapTiles(1, 2, 3, 1);
  // The pointer is still on (2, 0), so the outline now follows the copy to (3, 1).
  ExpectMarkedTiles(Differences(CanvasPixels(), Enlarged(WorkPicture(), 2)), {TileOnCanvas(0, 0), TileOnCanvas(3, 1)});
  Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, TileOnCanvas(1, 1).center().x(), TileOnCanvas(1, 1).center().y()));
  EXPECT_EQ(CanvasPixels(), Enlarged(WorkPicture(), 2)) << "a tile without copies outlines nothing";
  // A point off the canvas clears the pointed tile, so pointedCol goes back to -1.
  Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, -1, -1));
  EXPECT_EQ(pointedCol, -1);
}

TEST_F(Overlays, TooltipCountsCopiesWhileTheyAreShown) {
  OpenPicture(PictureWithCopies());
  // With copies off, the tip carries no copy count.
  const QString tip = "Tile (2, 0): number 2, at home";
  EXPECT_EQ(TileTipText(2, 0), tip);
  Feed(MenuChosen(MenuCopies));
  // Tile (2, 0) matches (0, 0) and (1, 2); the patterned tile (3, 0) matches none.
  EXPECT_EQ(CountCopies(2, 0), 2);
  EXPECT_EQ(CountCopies(3, 0), 0);
  EXPECT_EQ(CopiesText(2), "; 2 copies");
  EXPECT_EQ(CopiesText(1), "; 1 copy");
  EXPECT_EQ(CopiesText(0), "; no copies");
}

TEST_F(Overlays, HashesFollowTheTilesThroughSwapsBlockMovesRestoresAndUndo) {
  QImage picture = PictureWithCopies();
  OpenPicture(picture);
  ASSERT_TRUE(EnsureTileHashes());
  // Every stored hash, kept row by row, must equal a hash computed now from the tile at that
  // place. The ASSERT leaves only this lambda.
  auto expectFresh = [](const char *after) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(TileHashesKnown()) << "the hashes were dropped instead of moved";
    for (int row = 0; row < tileRows; ++row)
      for (int col = 0; col < tileCols; ++col)
        EXPECT_EQ(tileHashes[size_t(row) * tileCols + col], HashOfTile(col, row)) << col << ", " << row;
  };
  SwapTiles(0, 0, 3, 2);
  expectFresh("a swap");
  MoveBlock({0, 0, 2, 2}, 1, 1);
  expectFresh("a block move");
  // Undo reverses the block move, so the hashes must move back with the tiles.
  Feed(MenuChosen(UndoShortcut));
  expectFresh("undo");
  Feed(Clicked(ResetMapButton));
  expectFresh("Reset Map");
  EXPECT_EQ(WorkPicture(), picture);
  // The grid changes the tile pitch, so the old hashes are dropped rather than moved.
  Feed(Clicked(AddGridButton));
  EXPECT_FALSE(TileHashesKnown()) << "a grid changes the tiles' shape";
  ASSERT_TRUE(EnsureTileHashes());
  expectFresh("the grid");
}
