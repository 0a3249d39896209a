// A picture whose every pixel tells its own position, and reading positions back from a
// screenshot of the view: for the zoom and the drag in the real window.
#pragma once

#include "xsession.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <optional>

namespace e2e {

// Pixel (x, y), both below 4096: red x mod 256, green y mod 256, blue the two high parts.
// Below 2048 pixels wide no pixel is the view's grey.
inline QImage CodedPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8)));
  return picture;
}

inline QPoint Decoded(const QImage &screen, QPoint at) {
  const QRgb pixel = screen.pixel(at);
  return QPoint(qRed(pixel) + (qBlue(pixel) / 16) * 256, qGreen(pixel) + (qBlue(pixel) % 16) * 256);
}

// How the view shows the picture: screen point = origin + picture point * zoom.
struct Placement {
  QPoint origin;
  int zoom = 1;
  QRect shown; // the part of the view that shows the picture (scroll bars and grey left out)
  QPoint PictureAt(QPoint screen) const {
    const QPoint offset = screen - origin;
    const auto down = [this](int value) { return value >= 0 ? value / zoom : -((-value + zoom - 1) / zoom); };
    return QPoint(down(offset.x()), down(offset.y()));
  }
  QRect OnScreen(QRect picture) const { return QRect(origin + picture.topLeft() * zoom, picture.size() * zoom); }
};

// The placement read from the top left corner of the view, which must show the picture
// undisturbed: the zoom is the length of the first whole run of one colour, the origin
// follows from the block edges.
inline std::optional<Placement> ReadPlacement(const QImage &screen, QRect view) {
  const int y = view.top() + 1;
  int x = view.left() + 1;
  while (x < view.right() && screen.pixel(x, y) == screen.pixel(x - 1, y))
    ++x; // the first block edge
  int run = 1;
  while (x + run <= view.right() && screen.pixel(x + run, y) == screen.pixel(x, y))
    ++run;
  int top = view.top() + 1;
  while (top < view.bottom() && screen.pixel(x, top) == screen.pixel(x, top - 1))
    ++top;
  if (x + run > view.right() || top >= view.bottom())
    return std::nullopt;
  Placement placement;
  placement.zoom = run;
  const QPoint corner(x, top); // the top left of a block
  placement.origin = corner - Decoded(screen, corner) * run;
  // A column or row shows the picture when most of its points fit: marks cover only a few.
  const auto fits = [&](QPoint at) { return Decoded(screen, at) == placement.PictureAt(at); };
  const auto mostlyFits = [&](QPoint from, QPoint step, int count) {
    int fitting = 0;
    for (int i = 0; i < count; ++i)
      fitting += fits(from + step * i);
    return 2 * fitting > count;
  };
  int right = view.right(), bottom = view.bottom();
  while (right > x && !mostlyFits(QPoint(right, view.top()), QPoint(0, 5), view.height() / 5))
    --right;
  while (bottom > top && !mostlyFits(QPoint(view.left(), bottom), QPoint(5, 0), view.width() / 5))
    --bottom;
  placement.shown = QRect(view.topLeft(), QPoint(right, bottom));
  return placement;
}

// The same for the part of view that is not the view's grey: where a smaller picture stands.
inline std::optional<Placement> ReadPlacementInView(const QImage &screen, QRect view) {
  const QRect picture = NonGreyArea(screen, view);
  return picture.isEmpty() ? std::nullopt : ReadPlacement(screen, picture);
}

// The points of the view whose pixel does not show the picture point the placement puts
// there: exchanged tiles and marks.
inline QRegion Displaced(const QImage &screen, QRect view, const Placement &placement) {
  QRegion found;
  for (int y = view.top(); y <= view.bottom(); ++y) {
    int runStart = -1;
    for (int x = view.left(); x <= view.right() + 1; ++x) {
      const bool off = x <= view.right() && Decoded(screen, QPoint(x, y)) != placement.PictureAt(QPoint(x, y));
      if (off && runStart < 0)
        runStart = x;
      if (!off && runStart >= 0) {
        found += QRect(runStart, y, x - runStart, 1);
        runStart = -1;
      }
    }
  }
  return found;
}

} // namespace e2e
