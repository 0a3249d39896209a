// Inserting and removing the grid through the two buttons: sizes, where every pixel
// comes from, the lines' colour, alpha, pictures without a whole tile, and the tile map.
#include "app/ids.h"
#include "app/mainwindow.h"
#include "app/state.h"
#include "platform/colour.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <QPoint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int32_t magenta = 0xFF00FF;

// Where a pixel of the result comes from: a pixel of the picture before, or nothing
// for a grid pixel.
using Origin = std::function<std::optional<QPoint>(int x, int y)>;

// Insertion with tile edge T: pixel (x, y) is grid when x mod (T + 1) = T or y mod (T + 1) = T.
Origin Inserted(int tile) {
  return [tile](int x, int y) -> std::optional<QPoint> {
    const int pitch = tile + 1;
    if (x % pitch == tile || y % pitch == tile)
      return std::nullopt;
    return QPoint(x / pitch * tile + x % pitch, y / pitch * tile + y % pitch);
  };
}

// Removal with tile edge T keeps the pixels with x mod (T + 1) < T and y mod (T + 1) < T.
Origin Removed(int tile) {
  return [tile](int x, int y) {
    return std::optional<QPoint>(QPoint(x / tile * (tile + 1) + x % tile, y / tile * (tile + 1) + y % tile));
  };
}

Origin Same() {
  return [](int x, int y) { return std::optional<QPoint>(QPoint(x, y)); };
}

// Checks that workImage is width x height at 32 bits, every alpha 255, grid pixels in
// lineColour and every other pixel the colour of its origin in before.
testing::AssertionResult WorkImageIs(int width, int height, const QImage &before, const Origin &origin,
                                     int32_t lineColour = magenta) {
  if (ImageWidth(workImage) != width || ImageHeight(workImage) != height || ImageDepth(workImage) != 32)
    return testing::AssertionFailure() << "workImage is " << ImageWidth(workImage) << "x" << ImageHeight(workImage)
                                       << " at " << ImageDepth(workImage) << " bits";
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = ImageRowConst(workImage, y);
    for (int x = 0; x < width; ++x) {
      const uint8_t *pixel = row + 4 * x;
      const std::optional<QPoint> from = origin(x, y);
      const QRgb want = from ? before.pixel(*from) : qRgb(RedOf(lineColour), GreenOf(lineColour), BlueOf(lineColour));
      if (pixel[0] != qRed(want) || pixel[1] != qGreen(want) || pixel[2] != qBlue(want) || pixel[3] != 255)
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(pixel[0]) << ","
                                           << int(pixel[1]) << "," << int(pixel[2]) << "," << int(pixel[3]);
    }
  }
  return testing::AssertionSuccess();
}

// The state the tile-mode combo leaves behind when 8x8 is chosen.
void UseEightByEight() {
  tileSize = 8;
  InitTileMap();
  remapped = 0;
  UpdateControls();
}

// A picture that already carries a grid, in lines of its own colours.
void OpenWithGrid(const QImage &picture, int tile) {
  OpenPicture(picture);
  if (tile == 8)
    UseEightByEight();
  gridOn = 1;
  InitTileMap();
  remapped = 0;
  UpdateControls();
}

using GridButtons = AppTest;

} // namespace

TEST_F(GridButtons, AddGridPutsALineAfterEveryWholeTile) {
  struct Case {
    const char *name;
    int width, height, tile;
    int resultWidth, resultHeight;
  };
  const std::vector<Case> cases = {
      {"one tile", 16, 16, 16, 17, 17},
      {"partial tiles dropped", 20, 12, 8, 18, 9},
      {"many tiles", 50, 35, 16, 51, 34},
      {"many small tiles", 33, 17, 8, 36, 18},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = PatternPicture(c.width, c.height);
    OpenPicture(before);
    if (c.tile == 8)
      UseEightByEight();
    Feed(Clicked(AddGridButton));
    EXPECT_TRUE(WorkImageIs(c.resultWidth, c.resultHeight, before, Inserted(c.tile)));
    EXPECT_EQ(gridOn, 1);
    EXPECT_EQ(CellPitch(), c.tile + 1);
    EXPECT_FALSE(ImageExists(gridImage)); // scratch is freed
  }
}

TEST_F(GridButtons, TheOneTilePictureGetsItsLineRightAndBelow) {
  const QImage before = PatternPicture(16, 16);
  OpenPicture(before);
  Feed(Clicked(AddGridButton));
  const QImage after = WorkPicture();
  ASSERT_EQ(after.size(), QSize(17, 17));
  for (const QPoint p : {QPoint(16, 0), QPoint(16, 15), QPoint(0, 16), QPoint(15, 16), QPoint(16, 16)})
    EXPECT_EQ(after.pixel(p), qRgb(255, 0, 255)) << p.x() << "," << p.y();
  for (const QPoint p : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
    EXPECT_EQ(after.pixel(p), before.pixel(p)) << p.x() << "," << p.y();
}

// Removal drops the column and row at offset T of every cell whatever they hold: here
// they hold the picture's own colours, not the grid colour.
TEST_F(GridButtons, RemoveGridDropsTheLinesWhateverTheirColour) {
  struct Case {
    const char *name;
    int width, height, tile;
    int resultWidth, resultHeight;
  };
  const std::vector<Case> cases = {
      {"16x16 tiles", 34, 17, 16, 32, 16},
      {"8x8 tiles", 27, 18, 8, 24, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = PatternPicture(c.width, c.height);
    OpenWithGrid(before, c.tile);
    Feed(Clicked(RemoveGridButton));
    EXPECT_TRUE(WorkImageIs(c.resultWidth, c.resultHeight, before, Removed(c.tile)));
    EXPECT_EQ(gridOn, 0);
    EXPECT_EQ(CellPitch(), c.tile);
  }
}

TEST_F(GridButtons, AddThenRemoveGivesThePictureBackCroppedAt32Bits) {
  for (int tile : {8, 16}) {
    SCOPED_TRACE(tile);
    const QImage before = PatternPicture(37, 21);
    OpenPicture(before);
    if (tile == 8)
      UseEightByEight();
    Feed(Clicked(AddGridButton));
    Feed(Clicked(RemoveGridButton));
    EXPECT_TRUE(WorkImageIs(37 / tile * tile, 21 / tile * tile, before, Same()));
  }
}

// Colours survive even under alpha 0 (nothing is premultiplied), and alpha never does.
TEST_F(GridButtons, TheResultIsFullyOpaqueWhateverTheAlphaBefore) {
  QImage before(34, 17, QImage::Format_RGBA8888);
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      before.setPixel(x, y, qRgba(x * 7, y * 11, 200 - x, (x + y) % 3 == 0 ? 0 : 77));
  OpenPicture(before);
  Feed(Clicked(AddGridButton));
  EXPECT_TRUE(WorkImageIs(34, 17, before, Inserted(16)));

  OpenWithGrid(before, 16);
  Feed(Clicked(RemoveGridButton));
  EXPECT_TRUE(WorkImageIs(32, 16, before, Removed(16)));
}

// Without a whole tile the picture stays as it is, but the buttons change places.
TEST_F(GridButtons, APictureWithoutAWholeTileOnlyFlipsTheGridState) {
  struct Case {
    const char *name;
    int width, height, tile;
  };
  const std::vector<Case> cases = {{"5 wide in 8x8 mode", 5, 20, 8}, {"12 high in 16x16 mode", 40, 12, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = PatternPicture(c.width, c.height);
    OpenPicture(before);
    if (c.tile == 8)
      UseEightByEight();
    Feed(Clicked(AddGridButton));
    EXPECT_EQ(WorkPicture(), before);
    EXPECT_EQ(ImageDepth(workImage), 24);
    EXPECT_EQ(gridOn, 1);
    EXPECT_TRUE(ControlEnabled(RemoveGridButton));
    EXPECT_FALSE(ControlEnabled(AddGridButton));

    Feed(Clicked(RemoveGridButton));
    EXPECT_EQ(WorkPicture(), before);
    EXPECT_EQ(gridOn, 0);
    EXPECT_TRUE(ControlEnabled(AddGridButton));
  }
}

// 3641 tiles of 8 across become 32769 pixels with the grid, beyond the image library's
// limit: nothing may change, not even the grid state.
TEST_F(GridButtons, AResultTooLargeToMakeChangesNothing) {
  const QImage before = PatternPicture(3641 * 8, 8);
  OpenPicture(before);
  UseEightByEight();
  Feed(Clicked(AddGridButton));
  EXPECT_EQ(ImageWidth(workImage), 3641 * 8);
  EXPECT_EQ(ImageDepth(workImage), 24);
  EXPECT_EQ(WorkPicture(), before);
  EXPECT_EQ(gridOn, 0);
  EXPECT_TRUE(ControlEnabled(AddGridButton));
  EXPECT_FALSE(ControlEnabled(RemoveGridButton));
}

// The tiles keep their numbers: the grid moves them, it does not renumber them.
TEST_F(GridButtons, TheTileMapKeepsItsNumbers) {
  OpenPicture(PatternPicture(48, 32));
  std::swap(TileCell(0, 0), TileCell(2, 1)); // as a swap would leave it
  remapped = 1;
  const std::vector<int32_t> map = tileMap;
  Feed(Clicked(AddGridButton));
  EXPECT_EQ(tileMap, map);
  EXPECT_EQ(tileCols, 3);
  EXPECT_EQ(tileRows, 2);
  EXPECT_EQ(remapped, 1);
  Feed(Clicked(RemoveGridButton));
  EXPECT_EQ(tileMap, map);
  EXPECT_EQ(remapped, 1);
}

// With the grid on a tile's square includes its line, so a swapped tile takes its line
// along; lines of their own colours show it.
TEST_F(GridButtons, TilesSwappedWithTheGridOnMoveWithTheirLines) {
  const QImage before = PatternPicture(34, 17);
  OpenWithGrid(before, 16);
  Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, 3, 3));
  Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, 17 + 3, 3));
  const QImage after = WorkPicture();
  ASSERT_EQ(after.size(), QSize(34, 17));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) {
      ASSERT_EQ(after.pixel(x, y), before.pixel(x + 17, y)) << x << "," << y;
      ASSERT_EQ(after.pixel(x + 17, y), before.pixel(x, y)) << x << "," << y;
    }
}

// Add and Remove Grid over and over: the first Add Grid writes beside the opened picture,
// every later step writes over the picture in its own memory (shrunk front to back,
// grown back to front), so each round must give the same pixels. Odd widths make 24-bit
// rows that need padding; partial edge tiles must go on the first Add Grid and never
// come back; pictures without a whole tile stay as they are.
TEST_F(GridButtons, RoundAfterRoundInThePicturesOwnMemory) {
  struct Case {
    const char *name;
    int width, height, tile;
  };
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, 8},
      {"one tile, padded rows", 17, 9, 8},
      {"one tile of 16, partial edges", 23, 19, 16},
      {"rows of 25 pixels need padding", 25, 40, 8},
      {"many tiles with partial edges", 71, 53, 16},
      {"one row of tiles", 64, 8, 8},
      {"one column of tiles", 16, 80, 16},
      {"more tiles across than are laid at a time", 16 * 67 + 5, 40, 16},
      {"more tiles of 8 across than are laid at a time", 8 * 131 + 3, 20, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = PatternPicture(c.width, c.height);
    OpenPicture(before);
    if (c.tile == 8)
      UseEightByEight();
    const int tilesAcross = c.width / c.tile, tilesDown = c.height / c.tile;
    if (tilesAcross == 0 || tilesDown == 0) {
      for (int round = 0; round < 2; ++round) {
        Feed(Clicked(AddGridButton));
        Feed(Clicked(RemoveGridButton));
      }
      EXPECT_EQ(WorkPicture(), before);
      continue;
    }
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      Feed(Clicked(AddGridButton));
      ASSERT_TRUE(WorkImageIs(tilesAcross * (c.tile + 1), tilesDown * (c.tile + 1), before, Inserted(c.tile)));
      Feed(Clicked(RemoveGridButton));
      ASSERT_TRUE(WorkImageIs(tilesAcross * c.tile, tilesDown * c.tile, before, Same()));
    }
  }
}

// A 24-bit picture that carries its grid grows when the grid goes (3 bytes a pixel
// become 4): the rows must be laid without overwriting a row still to be read.
TEST_F(GridButtons, RemovingTheGridOfA24BitPictureWidensIt) {
  for (int tile : {8, 16}) {
    SCOPED_TRACE(tile);
    const QImage before = PatternPicture(7 * (tile + 1) + 3, 5 * (tile + 1) + 2);
    OpenWithGrid(before, tile);
    ASSERT_EQ(ImageDepth(workImage), 24);
    Feed(Clicked(RemoveGridButton));
    EXPECT_TRUE(WorkImageIs(7 * tile, 5 * tile, before, Removed(tile)));
    Feed(Clicked(AddGridButton));
    EXPECT_TRUE(WorkImageIs(7 * (tile + 1), 5 * (tile + 1), before, [tile](int x, int y) -> std::optional<QPoint> {
      const std::optional<QPoint> inserted = Inserted(tile)(x, y);
      return inserted ? Removed(tile)(inserted->x(), inserted->y()) : std::nullopt;
    }));
  }
}

// Undoing Add Grid makes the picture before out of the gridded one in the same memory,
// as Remove Grid does, whether it was 24-bit (as opened) or 32-bit, with partial edge
// tiles that only the undo record keeps, and rows wider than the tiles laid at a time.
TEST_F(GridButtons, UndoingAddGridGivesThePictureBackInItsOwnMemory) {
  for (const bool wide : {false, true})
    for (const int tile : {16, 8}) {
      SCOPED_TRACE(testing::Message() << "tile " << tile << (wide ? ", 32-bit" : ", 24-bit"));
      const QImage opened = PatternPicture(tile * 70 + 5, tile * 3 + 7);
      OpenPicture(opened);
      if (tile == 8)
        UseEightByEight();
      if (wide) {
        Feed(Clicked(AddGridButton));
        Feed(Clicked(RemoveGridButton));
      }
      const QImage before = WorkPicture();
      Feed(Clicked(AddGridButton));
      const uint8_t *memory = ImageRowConst(workImage, 0);
      Feed(MenuChosen(UndoShortcut));
      EXPECT_EQ(ImageDepth(workImage), wide ? 32 : 24);
      EXPECT_EQ(WorkPicture(), before);
      EXPECT_EQ(ImageRowConst(workImage, 0), memory);
    }
}

// A picture whose result is larger than the memory made ready ahead of the rows being
// written (some tens of megabytes), with rows that start inside a cache line: growing back
// to front and shrinking front to back must still give every pixel, and so must growing
// again into the megabytes the shrink gave back lazily (they hold old bytes or zeros).
TEST_F(GridButtons, APictureOfManyMegabytesKeepsEveryPixel) {
  const QImage before = PatternPicture(16 * 161 + 7, 16 * 161 + 3);
  OpenPicture(before);
  Feed(Clicked(AddGridButton));
  ASSERT_TRUE(WorkImageIs(161 * 17, 161 * 17, before, Inserted(16)));
  Feed(Clicked(RemoveGridButton));
  ASSERT_TRUE(WorkImageIs(161 * 16, 161 * 16, before, Same()));
  gridColor = 0x00FF00; // another line colour, so no byte of the first grid can pass for it
  Feed(Clicked(AddGridButton));
  EXPECT_TRUE(WorkImageIs(161 * 17, 161 * 17, before, Inserted(16), 0x00FF00));
}
