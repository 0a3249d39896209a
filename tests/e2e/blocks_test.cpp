// Blocks and overlays in the real window: Shift and a drag select a block, a drag inside
// it moves it apart, onto an overlapping place and onto a place where it does not fit,
// Alt and an arrow nudge it, Ctrl+Z and Ctrl+Y undo and redo both exactly, Reset Map
// brings every tile home, and the overlays are drawn on the screen but never saved.
#include "tests/support/overlaymodel.h"
#include "windowtest.h"
#include "xsession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <vector>

namespace e2e {
namespace {

constexpr int cols = 6, rows = 4; // whole tiles; a partial column and row beyond them

// Every tile its own colour with a diagonal mark; tiles (0, 3) and (5, 0) are copies of (2, 2).
QImage Sheet() {
  QImage sheet(cols * tilePixels + 5, rows * tilePixels + 3, QImage::Format_RGB32);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      int col = x / tilePixels, row = y / tilePixels;
      if ((col == 0 && row == 3) || (col == 5 && row == 0))
        col = 2, row = 2;
      const int u = x % tilePixels, v = y % tilePixels;
      sheet.setPixel(x, y, qRgb(20 + 35 * col + (u > v ? 30 : 0), 220 - 50 * row - 4 * v, 10 + 3 * u + 2 * v));
    }
  return sheet;
}

struct Block {
  int col, row, width, height;
  bool Holds(int c, int r) const { return c >= col && c < col + width && r >= row && r < row + height; }
};

// The model of a block move: the block's tiles land at the target in their order; the
// tiles the target covers go to the cells the block left, both taken in reading order.
QImage Moved(const QImage &picture, Block block, int dx, int dy) {
  const Block target{block.col + dx, block.row + dy, block.width, block.height};
  std::vector<QPoint> left, covered;
  QImage result = picture.copy();
  auto copyTile = [&](QPoint from, QPoint to) {
    for (int v = 0; v < tilePixels; ++v)
      for (int u = 0; u < tilePixels; ++u)
        result.setPixel(to * tilePixels + QPoint(u, v), picture.pixel(from * tilePixels + QPoint(u, v)));
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (block.Holds(c, r))
        copyTile({c, r}, {c + dx, r + dy});
      if (block.Holds(c, r) && !target.Holds(c, r))
        left.push_back({c, r});
      if (target.Holds(c, r) && !block.Holds(c, r))
        covered.push_back({c, r});
    }
  for (size_t k = 0; k < left.size(); ++k)
    copyTile(covered[k], left[k]);
  return result;
}

// Where the canvas lies on the screen when it shows enlarged undisturbed in every pixel of
// area that it covers; nothing when no place does.
std::optional<QPoint> FindCanvas(const QImage &screen, const QRegion &area, const QImage &enlarged) {
  const QPoint probe = area.boundingRect().center();
  const QRgb colour = screen.pixel(probe) & 0xFFFFFFu;
  for (int y = 0; y < enlarged.height(); ++y)
    for (int x = 0; x < enlarged.width(); ++x) {
      if ((enlarged.pixel(x, y) & 0xFFFFFFu) != colour)
        continue;
      const QPoint origin = probe - QPoint(x, y);
      bool same = true;
      for (const QRect &part : area &QRect(origin, enlarged.size()))
        for (int v = part.top(); same && v <= part.bottom(); ++v)
          for (int u = part.left(); same && u <= part.right(); ++u)
            same = (screen.pixel(u, v) & 0xFFFFFFu) == (enlarged.pixel(QPoint(u, v) - origin) & 0xFFFFFFu);
      if (same)
        return origin;
    }
  return std::nullopt;
}

class BlocksInWindow : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(sheet.save(folder.filePath("sheet.png"), "PNG"));
    ASSERT_TRUE(x.Key("ctrl+o"));
    ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, folder.filePath("sheet.png"))) << x.Diagnostics().toStdString();
    const QString shown = WaitForPictureInView(x, sheet, &canvas);
    ASSERT_TRUE(shown.isEmpty()) << "after opening: " << shown.toStdString();
  }

  QPoint At(int col, int row) { return canvas + QPoint(col, row) * tilePixels + QPoint(8, 8); }

  // A drag from where the pointer does not stand (a move to where it stands waits for a
  // motion that never comes).
  bool Drag(QPoint from, QPoint to) { return x.MoveMouse(x.ViewRect().topLeft() + QPoint(2, 2)) && x.Drag(from, to); }
  bool ShiftDrag(QPoint from, QPoint to) {
    return x.MoveMouse(x.ViewRect().topLeft() + QPoint(2, 2)) &&
           x.RunTool("xdotool", {"keydown", "shift"}).Succeeded() && x.Drag(from, to) &&
           x.RunTool("xdotool", {"keyup", "shift"}).Succeeded();
  }

  bool Save(const QString &path) { return x.Key("ctrl+s") && AnswerFileDialog(x, saveDialogPattern, path); }

  // The picture as the program saves it now, under a new name in the folder; the keys
  // after it go to the main window once it has the focus back from the dialog.
  QByteArray Saved(const QString &name) {
    const QString path = folder.filePath(name + ".png");
    if (!Save(path) || !WaitFor([&] { return !FileBytes(path).isEmpty(); }) || !x.WaitForFocus(x.MainWindow()))
      ADD_FAILURE() << "saving " << name.toStdString() << " failed";
    return FileBytes(path);
  }

  const QImage sheet = Sheet();
  QPoint canvas;
};

TEST_F(BlocksInWindow, DragsAndNudgesMoveBlocksAsTheModelSaysAndResetMapBringsEveryTileHome) {
  ASSERT_TRUE(Drag(At(5, 3), At(0, 0))); // a plain swap first
  QImage expected = Moved(sheet, {5, 3, 1, 1}, -5, -3);
  Expect("", expected, "swap");

  ASSERT_TRUE(ShiftDrag(At(0, 0), At(1, 1)));
  PointerAside();
  const QImage selected = x.Screenshot("selected");
  EXPECT_FALSE(AreaDifference(selected, canvas, expected).isEmpty()) << "no selection frame";
  EXPECT_TRUE(AreaDifference(selected, canvas + QPoint(2, 2) * tilePixels, expected.copy(32, 32, 64, 32)).isEmpty())
      << "the frame reaches beyond the selected tiles";

  ASSERT_TRUE(Drag(At(1, 1), At(4, 3))); // apart: the blocks exchange
  expected = Moved(expected, {0, 0, 2, 2}, 3, 2);
  ASSERT_TRUE(x.Key("Escape")); // the selection's frame goes, the pictures can be compared
  Expect("", expected, "block-apart");

  ASSERT_TRUE(ShiftDrag(At(3, 2), At(4, 3)));
  ASSERT_TRUE(Drag(At(3, 2), At(2, 1))); // overlapping
  expected = Moved(expected, {3, 2, 2, 2}, -1, -1);
  ASSERT_TRUE(Drag(At(2, 1), At(5, 1))); // would reach the partial column: nothing moves
  ASSERT_TRUE(x.Key("alt+Right"));
  expected = Moved(expected, {2, 1, 2, 2}, 1, 0);
  ASSERT_TRUE(x.Key("alt+Up"));
  expected = Moved(expected, {3, 1, 2, 2}, 0, -1);
  ASSERT_TRUE(x.Key("Escape"));
  Expect("", expected, "overlapping-refused-and-nudged");

  ASSERT_TRUE(x.ClickAt(ControlCentre(Control::ResetMapButton)));
  Expect("", sheet, "reset-map");
}

TEST_F(BlocksInWindow, CtrlZAndCtrlYUndoAndRedoABlockMoveAndANudgeExactly) {
  const auto picture = [](const QByteArray &png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
  };
  const QByteArray home = Saved("home");
  ASSERT_TRUE(ShiftDrag(At(0, 0), At(1, 1)));
  ASSERT_TRUE(Drag(At(1, 1), At(4, 3)));
  const QImage movedModel = Moved(sheet, {0, 0, 2, 2}, 3, 2);
  const QByteArray moved = Saved("moved");
  EXPECT_EQ(picture(moved), movedModel);
  ASSERT_TRUE(x.Key("alt+Left"));
  const QByteArray nudged = Saved("nudged");
  EXPECT_EQ(picture(nudged), Moved(movedModel, {3, 2, 2, 2}, -1, 0));

  struct Step {
    const char *key, *name;
    const QByteArray &expected;
  };
  const Step steps[] = {{"ctrl+z", "nudge-undone", moved},
                        {"ctrl+z", "move-undone", home},
                        {"ctrl+y", "move-redone", moved},
                        {"ctrl+y", "nudge-redone", nudged},
                        {"ctrl+z", "nudge-undone-again", moved}};
  for (const Step &step : steps) {
    ASSERT_TRUE(x.Key(step.key)) << step.name;
    EXPECT_EQ(Saved(step.name), step.expected) << "after " << step.name;
  }
  ASSERT_TRUE(x.Key("Escape"));
  Expect("", movedModel, "after-undo-and-redo");
}

TEST_F(BlocksInWindow, OverlaysShowOnScreenAndNeverInTheSavedPicture) {
  ASSERT_TRUE(Drag(At(1, 1), At(4, 2)));
  const QImage swapped = Moved(sheet, {1, 1, 1, 1}, 3, 1);
  Expect("", swapped, "swapped");
  const QString plain = folder.filePath("plain.png"), overlaid = folder.filePath("overlaid.png");
  ASSERT_TRUE(Save(plain));

  // The moved tiles alone: the view differs from the picture in those two tiles only.
  ASSERT_TRUE(x.ClickAt(At(0, 3), 3)); // the context menu
  x.Screenshot("context-menu");
  ASSERT_TRUE(x.Key("Escape"));
  ASSERT_TRUE(x.Key("m"));
  PointerAside();
  WaitFor([&] { return !AreaDifference(x.GrabScreen(), canvas, swapped).isEmpty(); });
  const QImage tinted = x.Screenshot("moved-tiles");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const bool moved = (c == 1 && r == 1) || (c == 4 && r == 2);
      const QRect tile(c * tilePixels, r * tilePixels, tilePixels, tilePixels);
      EXPECT_EQ(AreaDifference(tinted, canvas + tile.topLeft(), swapped.copy(tile)).isEmpty(), !moved)
          << "tile " << c << ", " << r;
    }

  // Every overlay on at zoom 1, 3 and 10, as the model says, with the pointer resting on
  // tile (0, 3) at zoom 1 (its copies are (2, 2) and (5, 0)) and the wheel turned there.
  // Each time the overlays go off first, so that the canvas is found on the screen.
  ASSERT_TRUE(x.Key("m"));
  const QPoint pointer = At(0, 3) - QPoint(0, 5);
  ASSERT_TRUE(x.MoveMouse(pointer));
  // The screen compared: the view but its scroll bars and where the tile's tooltip may show.
  const QRegion compared =
      QRegion(x.ViewRect().adjusted(0, 0, -20, -20)) - QRect(pointer + QPoint(-4, 12), QSize(560, 60));
  std::vector<int32_t> map(cols * rows);
  std::iota(map.begin(), map.end(), 0);
  std::swap(map[1 * cols + 1], map[2 * cols + 4]);
  for (int zoom : {1, 3, 10}) {
    if (zoom > 1) {
      ASSERT_TRUE(x.Wheel(WheelDirection::Up, zoom == 3 ? 2 : 7));
    }
    std::optional<QPoint> origin;
    WaitFor([&] { return (origin = FindCanvas(x.GrabScreen(), compared, Enlarged(swapped, zoom))).has_value(); });
    ASSERT_TRUE(origin) << "the picture is not in the view at zoom " << zoom;
    ASSERT_TRUE(x.Key("l n m c"));
    ASSERT_TRUE(x.MoveMouse(pointer + QPoint(1, 0)) && x.MoveMouse(pointer)); // the copies follow the pointer
    const QPoint onCanvas = pointer - *origin;
    const QPoint tile(onCanvas.x() / (tilePixels * zoom), onCanvas.y() / (tilePixels * zoom));
    const bool onWholeTile = onCanvas.x() >= 0 && onCanvas.y() >= 0 && tile.x() < cols && tile.y() < rows;
    const overlaymodel::Sheet model{swapped, tilePixels, map, zoom, 1, onWholeTile ? tile : QPoint(-1, -1)};
    // At zoom 1 a number of two digits may or may not fit on a tile of 16 pixels.
    const auto shows = [zoom](int32_t number) { return zoom > 1 || number < 10 ? std::optional(true) : std::nullopt; };
    QStringList faults;
    WaitFor([&] {
      faults = overlaymodel::Faults(x.GrabScreen(), *origin, compared.translated(-*origin), model, shows);
      return faults.isEmpty();
    });
    // A failing screen keeps a name of its own, so that a passing rerun does not replace it.
    x.Screenshot(QString("all-overlays-zoom-%1%2").arg(zoom).arg(faults.isEmpty() ? "" : "-failed"));
    if (!faults.isEmpty()) // the model beside the screenshot, to see what departs from it
      overlaymodel::Expected(model).save(TestArtifactPrefix() + QString("-model-zoom-%1.png").arg(zoom));
    EXPECT_TRUE(faults.isEmpty()) << "at zoom " << zoom << ":\n" << faults.join("\n").toStdString();
    ASSERT_TRUE(x.Key("l n m c"));
  }
  ASSERT_TRUE(x.Key("l n m c"));
  ASSERT_TRUE(Save(overlaid));
  EXPECT_TRUE(WaitFor([&] { return !FileBytes(overlaid).isEmpty(); }));
  EXPECT_EQ(FileBytes(overlaid), FileBytes(plain)) << "an overlay went into the saved picture";
}

} // namespace
} // namespace e2e
