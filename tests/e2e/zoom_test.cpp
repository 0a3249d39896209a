// The wheel in the real window: after every step the picture pixel that was under the
// pointer is under it again, read from the screen of a picture whose pixels tell their
// own positions.
#include "codedpicture.h"
#include "windowtest.h"
#include "xsession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

class ZoomInWindow : public WindowTest {
protected:
  // Opens picture through the real dialog and waits for it in the view.
  void Open(const QImage &picture) {
    const QString path = folder.filePath("coded.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    ASSERT_TRUE(x.Key("ctrl+o"));
    ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
    ASSERT_TRUE(WaitFor([&] {
      const auto placement = ReadPlacementInView(x.GrabScreen(), x.ViewRect());
      return placement && placement->zoom == 1;
    }));
  }

  // The screen once the view shows the picture at zoom, without marks.
  std::optional<std::pair<QImage, Placement>> ScreenAtZoom(int zoom) {
    std::optional<std::pair<QImage, Placement>> shown;
    WaitFor([&] {
      const QImage screen = x.GrabScreen();
      const auto placement = ReadPlacementInView(screen, x.ViewRect());
      if (!placement || placement->zoom != zoom || !Displaced(screen, placement->shown, *placement).isEmpty())
        return false;
      shown = std::pair{screen, *placement};
      return true;
    });
    return shown;
  }
};

TEST_F(ZoomInWindow, EveryWheelStepKeepsThePixelUnderThePointer) {
  Open(CodedPicture(1000, 800)); // larger than the view at every zoom
  const auto opened = ScreenAtZoom(1);
  ASSERT_TRUE(opened);
  const QRect view = opened->second.shown;
  const QPoint places[] = {view.center(), view.topLeft() + QPoint(37, 23), view.bottomRight() - QPoint(41, 29),
                           QPoint(view.left() + 5, view.bottom() - 7)};
  int zoom = 1;
  for (const QPoint place : places) {
    ASSERT_TRUE(x.MoveMouse(place));
    auto shown = ScreenAtZoom(zoom);
    ASSERT_TRUE(shown) << "at zoom " << zoom;
    for (const int step : {1, 1, 1, -1, 1, 1, -1, -1, -1, -1}) {
      const QPoint before = Decoded(shown->first, place);
      ASSERT_TRUE(x.Wheel(step > 0 ? WheelDirection::Up : WheelDirection::Down));
      zoom += step;
      shown = ScreenAtZoom(zoom);
      ASSERT_TRUE(shown) << "no view at zoom " << zoom;
      EXPECT_EQ(Decoded(shown->first, place), before)
          << "zoom " << zoom - step << " -> " << zoom << " with the pointer at " << place.x() - view.left() << ","
          << place.y() - view.top() << " of the view";
    }
    x.Screenshot(QString("pointer-%1-%2").arg(place.x()).arg(place.y()));
  }
}

TEST_F(ZoomInWindow, ZoomingAPictureSmallerThanTheViewKeepsItCentred) {
  Open(CodedPicture(100, 60));
  const QRect view = x.ViewRect();
  ASSERT_TRUE(x.MoveMouse(view.center() + QPoint(10, 5)));
  for (int zoom = 2; zoom <= 4; ++zoom) {
    ASSERT_TRUE(x.Wheel(WheelDirection::Up));
    const auto shown = ScreenAtZoom(zoom);
    ASSERT_TRUE(shown) << "at zoom " << zoom;
    const QPoint expected(view.left() + view.width() / 2 - 100 * zoom / 2,
                          view.top() + view.height() / 2 - 60 * zoom / 2);
    EXPECT_LE((shown->second.origin - expected).manhattanLength(), 2) << "at zoom " << zoom;
  }
}

} // namespace
} // namespace e2e
