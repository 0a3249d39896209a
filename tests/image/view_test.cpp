// The zoomed view: every picture pixel a zoom x zoom block on the canvas, the scroll
// extent the enlarged size, the factor in the status bar.
#include "app/ids.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/zoompaint.h"
#include "tests/support/apptest.h"

#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <cstring>
#include <vector>

using ZoomedView = AppTest;

namespace {

// Compares view pixel by pixel with picture enlarged by factor, colours only.
void ExpectEnlarged(const QImage &view, const QImage &picture, int factor) {
  // Each view pixel is checked against the picture pixel it enlarges, found by integer division;
  // at factor 3, view column 17 comes from picture column 5. The picture's alpha is forced to 255
  // because the view is expected to be opaque, so any alpha in the picture never decides the
  // result.
  ASSERT_EQ(view.size(), picture.size() * factor);
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x)
      ASSERT_EQ(view.pixel(x, y), picture.pixel(x / factor, y / factor) | 0xFF000000u) << x << "," << y;
}

// A 6 x 5 red "F" on blue with one green pixel: catches flips and red/blue swaps.
QImage LetterF() {
  // The F is the stem in column 1, a top bar across columns 1 to 4 and a shorter middle bar across
  // columns 1 to 3. A green pixel at (5, 4) makes the shape asymmetric both ways, so a flipped or
  // transposed view moves it.
  QImage picture(6, 5, QImage::Format_RGB888);
  picture.fill(qRgb(0, 0, 255));
  for (int y = 0; y < 5; ++y)
    picture.setPixel(1, y, qRgb(255, 0, 0));
  for (int x = 1; x < 5; ++x)
    picture.setPixel(x, 0, qRgb(255, 0, 0));
  for (int x = 1; x < 4; ++x)
    picture.setPixel(x, 2, qRgb(255, 0, 0));
  picture.setPixel(5, 4, qRgb(0, 255, 0));
  return picture;
}

} // namespace

TEST_F(ZoomedView, CanvasShowsEachPixelAsAZoomBlock) {
  const QImage picture = LetterF();
  OpenPicture(picture);
  ExpectEnlarged(CanvasPixels(), picture, 1);
  ZoomTo(3);
  EXPECT_EQ(StatusText(1), "Zoom: 3x3");
  const QImage view = CanvasPixels();
  ExpectEnlarged(view, picture, 3);
  // At zoom 3 each picture pixel fills a 3 x 3 block, so view (2, 2) is still inside the block of
  // picture pixel (0, 0).
  EXPECT_EQ(view.pixel(2, 2), qRgb(0, 0, 255));   // picture pixel (0, 0)
  EXPECT_EQ(view.pixel(3, 14), qRgb(255, 0, 0));  // the stem of the F
  // 17 / 3 = 5 and 14 / 3 = 4, which is the green pixel at (5, 4). Row 11 gives 11 / 3 = 3, the
  // blue pixel just above it.
  EXPECT_EQ(view.pixel(17, 14), qRgb(0, 255, 0)); // the bottom right pixel
  EXPECT_EQ(view.pixel(17, 11), qRgb(0, 0, 255)); // above it
  ZoomTo(10);
  EXPECT_EQ(StatusText(1), "Zoom: 10x10");
  ExpectEnlarged(CanvasPixels(), picture, 10);
}

TEST_F(ZoomedView, AlphaOfA32BitPictureHasNoEffect) {
  // Red, green, blue, alpha of the six pixels, written straight into the bytes so that
  // no conversion touches the colours under the transparency.
  const uchar pixels[6][4] = {{200, 10, 20, 0}, {30, 40, 250, 128}, {1, 2, 3, 255},
                              {90, 80, 70, 1},  {255, 0, 0, 0},     {0, 0, 0, 0}};
  QImage picture(3, 2, QImage::Format_RGBA8888);
  // Pixel i lies in row i / 3 at byte (i % 3) * 4. For example, pixel 4 is in row 1 at byte 4.
  for (int i = 0; i < 6; ++i)
    std::memcpy(picture.scanLine(i / 3) + (i % 3) * 4, pixels[i], 4);
  OpenPicture(picture);
  // Only a 32-bit work picture carries alpha, so the check would prove nothing at any other depth.
  ASSERT_EQ(ImageDepth(workImage), 32);
  ZoomTo(2);
  const QImage view = CanvasPixels();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(view.pixel((i % 3) * 2 + 1, (i / 3) * 2 + 1), qRgb(pixels[i][0], pixels[i][1], pixels[i][2])) << i;
}

TEST_F(ZoomedView, ScrollExtentIsThePictureTimesZoom) {
  struct Case {
    int width, height, factor;
  };
  // The maxImageSide cases at zoom 10 give the largest extents the view can reach along each axis.
  for (const Case c : {Case{300, 200, 3}, Case{300, 200, 1}, Case{maxImageSide, 2, 10}, Case{3, maxImageSide, 10}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.factor);
    ASSERT_TRUE(CreateImage(workImage, c.width, c.height, 24, 0));
    // Zoom is set directly and then applied by RefreshView. Pumping the toolkit lets the layout
    // settle before any size is read.
    zoom = c.factor;
    RefreshView();
    PumpToolkit();
    const int extentX = c.width * c.factor, extentY = c.height * c.factor;
    EXPECT_EQ(ScrollerInnerWidth(ViewScroller), extentX);
    EXPECT_EQ(ScrollerInnerHeight(ViewScroller), extentY);
    EXPECT_EQ(ControlWidth(ViewCanvas), extentX);
    EXPECT_EQ(ControlHeight(ViewCanvas), extentY);
    const QSize visible = Scroller()->viewport()->size();
    // A scroll bar can move as far as the extent exceeds the viewport, and not at all when the
    // enlarged picture fits.
    EXPECT_EQ(Scroller()->horizontalScrollBar()->maximum(), std::max(0, extentX - visible.width()));
    EXPECT_EQ(Scroller()->verticalScrollBar()->maximum(), std::max(0, extentY - visible.height()));
  }
}

TEST_F(ZoomedView, FarCornerOfTheWidestPictureIsPaintedFromThePicture) {
  QImage picture(maxImageSide, 3, QImage::Format_RGB888);
  picture.fill(qRgb(0, 0, 0));
  picture.setPixel(maxImageSide - 1, 2, qRgb(10, 20, 30));
  picture.setPixel(maxImageSide - 2, 2, qRgb(40, 50, 60));
  OpenPicture(picture);
  ZoomTo(10);
  // Both bars are scrolled to their ends so that the bottom right corner of the enlarged picture
  // is on screen.
  Scroller()->horizontalScrollBar()->setValue(Scroller()->horizontalScrollBar()->maximum());
  Scroller()->verticalScrollBar()->setValue(Scroller()->verticalScrollBar()->maximum());
  const QImage shown = Scroller()->viewport()->grab().toImage();
  // The 30 pixels high canvas stands centred in height; its right end is at the viewport's.
  const QRect canvas = ControlWidget(ViewCanvas)->geometry();
  ASSERT_EQ(canvas.right(), shown.width() - 1);
  const QPoint corner = canvas.bottomRight();
  // The corner is the last screen pixel of the 10 x 10 block of the last picture pixel, and corner
  // minus (9, 9) is that block's first. Ten pixels left lands in the neighbouring block, and ten
  // pixels up lands in picture row 1, which is black.
  EXPECT_EQ(shown.pixel(corner), qRgb(10, 20, 30));
  EXPECT_EQ(shown.pixel(corner - QPoint(9, 9)), qRgb(10, 20, 30));
  EXPECT_EQ(shown.pixel(corner - QPoint(10, 0)), qRgb(40, 50, 60));
  EXPECT_EQ(shown.pixel(corner - QPoint(20, 0)), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(corner - QPoint(0, 10)), qRgb(0, 0, 0));
}

TEST_F(ZoomedView, SmallerPictureStandsCentredOnGrey) {
  OpenPicture(LetterF());
  for (int factor : {1, 2, 7}) {
    SCOPED_TRACE(factor);
    ZoomTo(factor);
    PumpToolkit();
    const QSize visible = Scroller()->viewport()->size();
    const QWidget *canvas = ControlWidget(ViewCanvas);
    // The grey on either side differs by at most one pixel.
    const int left = canvas->x(), right = visible.width() - canvas->x() - 6 * factor;
    const int top = canvas->y(), bottom = visible.height() - canvas->y() - 5 * factor;
    EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
    EXPECT_LE(std::abs(top - bottom), 1) << top << " " << bottom;
    const QImage shown = Scroller()->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(shown.pixel(canvas->x() - 1, canvas->y()), qRgb(128, 128, 128));
    EXPECT_EQ(shown.pixel(canvas->x(), canvas->y()), qRgb(0, 0, 255));
    // One block to the right of the canvas origin is picture column 1, which is the red stem.
    EXPECT_EQ(shown.pixel(canvas->x() + factor, canvas->y()), qRgb(255, 0, 0));
  }
}

TEST_F(ZoomedView, WheelStepsOnePerMessageWithinOneToTen) {
  OpenPicture(LetterF());
  // A rotation of 360 is three notches, yet the zoom goes up by only one step, from 1 to 2, so the
  // canvas is 6 * 2 = 12 wide.
  Feed(WheelTurned(360)); // three notches in one message
  EXPECT_EQ(zoom, 2);
  EXPECT_EQ(ControlWidth(ViewCanvas), 12);
  // Twelve more steps from 2 would reach 14, but the zoom is held at 10, which gives a width of
  // 60.
  for (int i = 0; i < 12; ++i)
    Feed(WheelTurned(120));
  EXPECT_EQ(zoom, 10);
  EXPECT_EQ(StatusText(1), "Zoom: 10x10");
  EXPECT_EQ(ControlWidth(ViewCanvas), 60);
  Feed(WheelTurned(0));
  EXPECT_EQ(zoom, 10);
  // Twelve steps down from 10 stop at 1.
  for (int i = 0; i < 12; ++i)
    Feed(WheelTurned(-120));
  EXPECT_EQ(zoom, 1);
  EXPECT_EQ(StatusText(1), "Zoom: 1x1");
  EXPECT_EQ(ControlWidth(ViewCanvas), 6);
}

TEST_F(ZoomedView, CanvasKeepsThePictureItWasGivenUntilTheNextRefresh) {
  const QImage first = LetterF();
  OpenPicture(first);
  ZoomTo(2);
  const QImage second = PatternPicture(6, 5);
  // The canvas keeps its own picture, so it still shows the first picture after the work picture
  // has been swapped out and later freed.
  AdoptImage(workImage, QImage(second)); // replaced without a refresh
  ExpectEnlarged(CanvasPixels(), first, 2);
  FreeImage(workImage);
  ExpectEnlarged(CanvasPixels(), first, 2);
  AdoptImage(workImage, QImage(second));
  RefreshView();
  ExpectEnlarged(CanvasPixels(), second, 2);
}

TEST_F(ZoomedView, WithoutPictureNothingOnScreenChanges) {
  const QImage before = CanvasPixels();
  // With no picture open, the canvas is a 256 x 256 grey square.
  EXPECT_EQ(before.size(), QSize(256, 256));
  EXPECT_EQ(before.pixel(100, 100), qRgb(128, 128, 128));
  zoom = 14;
  RefreshView();
  EXPECT_EQ(zoom, 10); // clamped first, with or without a picture
  zoom = -3;
  RefreshView();
  EXPECT_EQ(zoom, 1);
  EXPECT_EQ(StatusText(1), "Zoom: 1x1");
  EXPECT_EQ(CanvasPixels(), before);
}

TEST(PaintZoomed, PaintsOnlyTheAskedRegionFromThePicture) {
  const QImage picture = LetterF();
  struct Case {
    int factor;
    QRect area;
  };
  // Regions inside, straddling the enlarged picture's edges, and wholly beyond them.
  for (const Case c : {Case{3, {4, 2, 7, 9}}, Case{3, {15, 12, 8, 8}}, Case{1, {-2, -1, 4, 3}},
                       Case{10, {0, 0, 60, 50}}, Case{4, {30, 30, 5, 5}}}) {
    SCOPED_TRACE(testing::Message() << c.factor << " " << c.area.x() << "," << c.area.y());
    QImage out(c.area.size(), QImage::Format_RGB32);
    out.fill(qRgb(1, 2, 3));
    // PaintZoomed writes only the pixels of the area that fall on the enlarged picture. For the
    // case at factor 3 and area (15, 12, 8, 8), only vx < 18 and vy < 15 are painted; the rest
    // keeps the fill colour (1, 2, 3).
    PaintZoomed(picture, c.factor, c.area, out);
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const int vx = c.area.x() + x, vy = c.area.y() + y;
        const bool onPicture = vx >= 0 && vy >= 0 && vx < 6 * c.factor && vy < 5 * c.factor;
        const QRgb expected = onPicture ? picture.pixel(vx / c.factor, vy / c.factor) : qRgb(1, 2, 3);
        ASSERT_EQ(out.pixel(x, y), expected) << vx << "," << vy;
      }
  }
}
