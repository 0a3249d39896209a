/*
 * Supplies the expected pictures and screen positions for the main-window tests, and the fixture's
 * start-up. SetUp starts the display and program; ControlRect then shifts ControlArea's fixed
 * layout by the measured client origin. Expect acts, polls the view for a picture and keeps a
 * screenshot either way.
 */
#include "windowtest.h"

namespace e2e {

QImage WithGrid(const QImage &picture) {
  // Partial tiles are dropped: a 40 x 20 picture gives 2 x 1 tiles, a 34 x 17 result.
  const int cols = picture.width() / tilePixels, rows = picture.height() / tilePixels;
  QImage result(cols * gridPitch, rows * gridPitch, QImage::Format_RGB32);
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x) {
      // Offset 16 in each 17-pixel cell is the line; x = 20 is cell 1, offset 3, read from picture
      // column 19.
      const bool line = x % gridPitch == tilePixels || y % gridPitch == tilePixels;
      result.setPixel(
          x, y,
          line ? qRgb(255, 0, 255)
               : picture.pixel(x / gridPitch * tilePixels + x % gridPitch, y / gridPitch * tilePixels + y % gridPitch));
    }
  return result;
}

QRect ControlArea(Control control, int clientWidth) {
  const QSize size(120, 20);
  switch (control) {
  case Control::TileModeBox:
    return QRect(QPoint(85, 5), size);
  case Control::AddGridButton:
    return QRect(QPoint(210, 5), size);
  case Control::RemoveGridButton:
    return QRect(QPoint(335, 5), size);
  case Control::ResetMapButton:
    // Falls to the right-anchored rectangle: width 640 gives left 515.
    break;
  }
  return QRect(QPoint(clientWidth - 125, 5), size);
}

void WindowTest::SetUp() {
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(x.StartDisplay()) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.StartProgram()) << x.Diagnostics().toStdString();
}

QRect WindowTest::ControlRect(Control control) {
  return ControlArea(control, x.InnerRect(x.MainWindow()).width()).translated(x.ClientOrigin());
}

// Half of the 120 x 20 control.
QPoint WindowTest::ControlCentre(Control control) { return ControlRect(control).topLeft() + QPoint(60, 10); }

QImage WindowTest::ControlLook(const QImage &screen, Control control) { return screen.copy(ControlRect(control)); }

void WindowTest::PointerAside() { ASSERT_TRUE(x.MoveMouse(x.ViewRect().center() + QPoint(0, 60))); }

void WindowTest::Expect(const QString &keys, const QImage &expected, const QString &step) {
  if (keys.isEmpty())
    PointerAside();
  else
    ASSERT_TRUE(x.Key(keys)) << step.toStdString();
  const QString shown = WaitForPictureInView(x, expected);
  x.Screenshot(step);
  EXPECT_TRUE(shown.isEmpty()) << "after " << step.toStdString() << ": " << shown.toStdString();
}

} // namespace e2e
