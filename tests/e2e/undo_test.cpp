// Undo and redo in the real window, with the real keys: two tiles exchanged twice by
// dragging, both undone with Ctrl+Z and redone with Ctrl+Shift+Z and Ctrl+Y; Reset Map and
// its undo; Add Grid, which crops the partial edge tiles, and its undo, which brings them
// back. Every step is checked on the screen.
#include "windowtest.h"
#include "xsession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

// 4 x 2 whole tiles and a partial column and row at the right and bottom edge, every tile
// its own colour with a diagonal mark a mirror would change; blue is never the view's 128.
QImage EdgeSheet() {
  QImage sheet(4 * tilePixels + 5, 2 * tilePixels + 3, QImage::Format_RGB32);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x) {
      const int col = x / tilePixels, row = y / tilePixels, u = x % tilePixels, v = y % tilePixels;
      sheet.setPixel(x, y, qRgb(20 + 45 * col + (u > v ? 30 : 0), 210 - 80 * row - 4 * v, 10 + 3 * u + 2 * v));
    }
  return sheet;
}

// Tiles a and b of picture exchanged, written out by hand.
QImage Exchanged(const QImage &picture, QPoint a, QPoint b) {
  QImage result = picture.copy();
  for (int v = 0; v < tilePixels; ++v)
    for (int u = 0; u < tilePixels; ++u) {
      const QPoint pa = a * tilePixels + QPoint(u, v), pb = b * tilePixels + QPoint(u, v);
      result.setPixel(pa, picture.pixel(pb));
      result.setPixel(pb, picture.pixel(pa));
    }
  return result;
}

// The whole tiles of picture with a magenta line right of and below each; the partial
// edge tiles are gone.
class UndoInWindow : public WindowTest {
protected:
  QImage ResetMapButtonLook(const QImage &screen) { return ControlLook(screen, Control::ResetMapButton); }
};

TEST_F(UndoInWindow, DragsResetMapAndAddGridAreUndoneAndRedoneByTheKeys) {
  const QImage sheet = EdgeSheet();
  const QImage first = Exchanged(sheet, {0, 0}, {3, 1});
  const QImage second = Exchanged(first, {1, 0}, {2, 1});
  const QString path = folder.filePath("sheet.png");
  ASSERT_TRUE(sheet.save(path, "PNG"));

  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
  QPoint canvas;
  const QString shown = WaitForPictureInView(x, sheet, &canvas);
  ASSERT_TRUE(shown.isEmpty()) << "after opening: " << shown.toStdString();
  PointerAside();
  const QImage opened = x.Screenshot("opened");
  const QPoint middle(tilePixels / 2, tilePixels / 2);

  ASSERT_TRUE(x.Drag(canvas + middle, canvas + QPoint(3, 1) * tilePixels + middle));
  Expect("", first, "first-drag");
  ASSERT_TRUE(x.Drag(canvas + QPoint(1, 0) * tilePixels + middle, canvas + QPoint(2, 1) * tilePixels + middle));
  Expect("", second, "second-drag");
  const QImage rearranged = x.GrabScreen();

  Expect("ctrl+z", first, "first-undo");
  Expect("ctrl+z", sheet, "second-undo");
  EXPECT_TRUE(ResetMapButtonLook(x.GrabScreen()) == ResetMapButtonLook(opened)) << "Reset Map should look disabled";
  Expect("ctrl+z", sheet, "nothing-to-undo");
  Expect("ctrl+shift+z", first, "redo-by-ctrl-shift-z");
  Expect("ctrl+y", second, "redo-by-ctrl-y");
  Expect("ctrl+y", second, "nothing-to-redo");

  ASSERT_TRUE(x.ClickAt(ControlCentre(Control::ResetMapButton)));
  Expect("", sheet, "reset-map");
  EXPECT_TRUE(ResetMapButtonLook(x.GrabScreen()) == ResetMapButtonLook(opened)) << "Reset Map should look disabled";
  Expect("ctrl+z", second, "reset-map-undone");
  EXPECT_TRUE(ResetMapButtonLook(x.GrabScreen()) == ResetMapButtonLook(rearranged)) << "Reset Map should look enabled";

  ASSERT_TRUE(x.ClickAt(ControlCentre(Control::AddGridButton)));
  Expect("", WithGrid(second), "grid-added");
  Expect("ctrl+z", second, "grid-undone"); // the partial edge tiles are back
  Expect("ctrl+shift+z", WithGrid(second), "grid-redone");
  EXPECT_TRUE(x.ProgramRunning());
}

} // namespace
} // namespace e2e
