// On a screen with two device pixels per logical pixel (QT_SCALE_FACTOR=2), every picture
// pixel is still an exact block, the controls keep their logical geometry, and the marks
// and overlays over the view are drawn in device pixels where they belong.
#include "app/ids.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tests/support/apptest.h"
#include "tests/support/overlaymodel.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <QPixmap>
#include <QTest>

using HighDensity = AppTest;

TEST_F(HighDensity, RunsAtTwoDevicePixelsPerPixel) {
  ASSERT_DOUBLE_EQ(ControlWidget(ViewCanvas)->devicePixelRatioF(), 2.0);
}

TEST_F(HighDensity, EveryPicturePixelIsAnExactBlockAtEveryZoom) {
  const QImage picture = PatternPicture(13, 7);
  OpenPicture(picture);
  for (int factor : {1, 2, 3, 10}) {
    zoom = factor;
    RefreshView();
    QWidget *canvas = ControlWidget(ViewCanvas);
    ASSERT_EQ(canvas->size(), QSize(13 * factor, 7 * factor));
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(26 * factor, 14 * factor));
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        wrong += shown.pixel(x, y) != picture.pixel(x / (2 * factor), y / (2 * factor));
    EXPECT_EQ(wrong, 0) << "zoom " << factor;
  }
}

TEST_F(HighDensity, ControlsKeepTheirLogicalGeometryAndPressesTheirLogicalPosition) {
  EXPECT_EQ(ControlWidget(ResetMapButton)->geometry(), QRect(ClientWidth() - 125, 5, 120, 20));
  EXPECT_EQ(ControlWidget(ViewScroller)->width(), ClientWidth() - 10);
  OpenPicture(PatternPicture(64, 64));
  QTest::mousePress(ControlWidget(ViewCanvas), Qt::LeftButton, Qt::NoModifier, QPoint(47, 17));
  PumpToolkit();
  Event press;
  ASSERT_TRUE(TakeEvent(press));
  EXPECT_EQ(QPoint(press.x, press.y), QPoint(47, 17));
  QTest::mouseRelease(ControlWidget(ViewCanvas), Qt::LeftButton, Qt::NoModifier, QPoint(47, 17));
  ClearEvents();
}

TEST_F(HighDensity, DragMarksStayInsideTheirTilesInDevicePixels) {
  const QImage picture = PatternPicture(48, 32);
  OpenPicture(picture);
  zoom = 2;
  RefreshView();
  Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, 10, 10));       // tile (0, 0)
  Feed(GadgetAt(ViewCanvas, GadgetLeftMoved, 2 * 40, 2 * 20)); // tile (2, 1)
  const QImage shown = ControlWidget(ViewCanvas)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int side = 16 * 2 * 2; // a tile in device pixels
  const QRect pressed(0, 0, side, side), target(2 * side, side, side, side);
  QRect outside, inPressed, inTarget;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != picture.pixel(x / 4, y / 4)) {
        const QRect point(x, y, 1, 1);
        (pressed.contains(x, y) ? inPressed : target.contains(x, y) ? inTarget : outside) |= point;
      }
  EXPECT_TRUE(outside.isNull()) << "a mark outside the tiles at " << outside.x() << "," << outside.y();
  EXPECT_EQ(inPressed, pressed);
  EXPECT_EQ(inTarget, target);
  Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, 10, 10));
}

TEST_F(HighDensity, OverlaysShowWhatTheMapSaysInDevicePixelsAtEveryZoom) {
  // 6 x 3 tiles of 8 pixels and a partial column and row; (0, 0), (3, 1) and (5, 2) alike.
  QImage picture = PatternPicture(52, 28);
  for (const QPoint tile : {QPoint(0, 0), QPoint(3, 1), QPoint(5, 2)})
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        picture.setPixel(tile * 8 + QPoint(x, y), qRgb(200, 40, 90));
  OpenPicture(picture);
  tileSize = 8;
  InitTileMap();
  RefreshView();
  ASSERT_TRUE(SwapTiles(1, 0, 4, 2));
  for (int id : {MenuTileLines, MenuTileNumbers, MenuMovedTiles, MenuCopies})
    Feed(MenuChosen(id));
  for (int factor : {1, 3, 10}) {
    SCOPED_TRACE(factor);
    ZoomTo(factor);
    const QPoint pointer = (QPoint(3, 1) * 8 + QPoint(4, 4)) * factor; // on tile (3, 1)
    Feed(GadgetAt(ViewCanvas, GadgetPointerMoved, pointer.x(), pointer.y()));
    const overlaymodel::Sheet sheet{WorkPicture(), 8, MapNumbers(), factor, 2, QPoint(3, 1)};
    const QImage shown = ControlWidget(ViewCanvas)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), picture.size() * 2 * factor);
    // A number is 20 device pixels high: none fits a tile of 16, two digits fit one of 48.
    const QStringList faults =
        overlaymodel::Faults(shown, QPoint(), shown.rect(), sheet, [factor](int32_t) { return factor > 1; });
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // A paint of a part that cuts through tiles, copies among them, is that part of the whole.
    const QRect part(QPoint(3, 5) * factor, QSize(37, 13) * factor);
    QImage piece(part.size() * 2, QImage::Format_RGB32);
    piece.setDevicePixelRatio(2);
    ControlWidget(ViewCanvas)->render(&piece, QPoint(), QRegion(part));
    piece.setDevicePixelRatio(1);
    EXPECT_EQ(piece, shown.copy(QRect(part.topLeft() * 2, part.size() * 2)));
  }
}
