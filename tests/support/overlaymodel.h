// The overlays of the view as the tests' own model draws them, in device pixels, and where
// a screen or a grab of the canvas departs from the model: tile lines, moved tiles tinted,
// copies of the tile under the pointer outlined, and each number inside its own tile.
// Shared by the offscreen tests and the tests in the real window.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace overlaymodel {

// A sheet as the view shows it with all four overlays on.
struct Sheet {
  QImage picture;             // the working picture, any format with colours
  int pitch = 16;             // whole tiles of pitch x pitch pixels, no grid
  std::vector<int32_t> map;   // the map's number of each whole tile, in reading order
  int zoom = 1, scale = 1;    // canvas pixels per picture pixel, device pixels per canvas pixel
  QPoint pointed{-1, -1};     // the whole tile under the pointer; (-1, -1) for none

  int Cols() const { return picture.width() / pitch; }
  int Rows() const { return picture.height() / pitch; }
  int Side() const { return pitch * zoom * scale; }
  QRect Tile(int col, int row) const { return QRect(col * Side(), row * Side(), Side(), Side()); }
  bool Moved(int col, int row) const { return map[size_t(row) * Cols() + col] != row * Cols() + col; }
  bool SamePixels(QPoint a, QPoint b) const {
    return picture.copy(a.x() * pitch, a.y() * pitch, pitch, pitch) == picture.copy(b.x() * pitch, b.y() * pitch, pitch, pitch);
  }
  bool IsCopy(int col, int row) const {
    return pointed.x() >= 0 && QPoint(col, row) != pointed && SamePixels({col, row}, pointed);
  }
};

inline void FillRing(QImage &out, QRect box, int width, QRgb colour) {
  const QRegion ring = QRegion(box) - QRegion(box.adjusted(width, width, -width, -width));
  for (const QRect &part : ring)
    for (int y = part.top(); y <= part.bottom(); ++y)
      for (int x = part.left(); x <= part.right(); ++x)
        out.setPixel(x, y, colour);
}

// The canvas with every overlay but the numbers (their text depends on the font).
inline QImage Expected(const Sheet &sheet) {
  const int factor = sheet.zoom * sheet.scale, side = sheet.Side(), scale = sheet.scale;
  const QImage picture = sheet.picture.convertToFormat(QImage::Format_RGB32);
  QImage out(picture.size() * factor, QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.setPixel(x, y, picture.pixel(x / factor, y / factor));
  // A moved tile: half its own colour and half the tint (0, 128, 255), each rounded down.
  for (int row = 0; row < sheet.Rows(); ++row)
    for (int col = 0; col < sheet.Cols(); ++col)
      if (sheet.Moved(col, row)) {
        const QRect tile = sheet.Tile(col, row);
        for (int y = tile.top(); y <= tile.bottom(); ++y)
          for (int x = tile.left(); x <= tile.right(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y, qRgb(qRed(p) / 2, qGreen(p) / 2 + 64, qBlue(p) / 2 + 127));
          }
      }
  // Lines on tiles of 8 canvas pixels and more: scale device pixels wide on every tile edge
  // inside the picture, in dashes of 2 x scale, black then white; rows over columns.
  const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
  if (sheet.pitch * sheet.zoom >= 8) {
    for (int edge = side; edge < out.width(); edge += side)
      for (int x = edge; x < std::min(edge + scale, out.width()); ++x)
        for (int y = 0; y < out.height(); ++y)
          out.setPixel(x, y, (y / (2 * scale)) % 2 ? white : black);
    for (int edge = side; edge < out.height(); edge += side)
      for (int y = edge; y < std::min(edge + scale, out.height()); ++y)
        for (int x = 0; x < out.width(); ++x)
          out.setPixel(x, y, (x / (2 * scale)) % 2 ? white : black);
  }
  // A copy: black, yellow and black rings inside the tile, each one or (from 24 canvas
  // pixels a tile) two canvas pixels wide.
  const int width = side >= 24 * scale ? 2 * scale : scale;
  for (int row = 0; row < sheet.Rows(); ++row)
    for (int col = 0; col < sheet.Cols(); ++col)
      if (sheet.IsCopy(col, row)) {
        const QRect tile = sheet.Tile(col, row);
        FillRing(out, tile, width, black);
        FillRing(out, tile.adjusted(width, width, -width, -width), width, qRgb(255, 220, 0));
        FillRing(out, tile.adjusted(2 * width, 2 * width, -2 * width, -2 * width), width, black);
      }
  return out;
}

// Whether the number shows on a tile: true, false, or nothing when either may be right.
using NumberShows = std::function<std::optional<bool>(int32_t number)>;

// How shown departs from the model: shown holds the canvas with its top left at origin;
// only the canvas pixels in visible are looked at. Outside the whole tiles every pixel
// must be the model's; inside a tile only its number's box may differ (from a line's
// width inside its top left corner, a line's width short of its bottom), and must, where
// the number shows and the box's corner is visible. Empty when all is as the model says.
inline QStringList Faults(const QImage &shown, QPoint origin, const QRegion &visible, const Sheet &sheet,
                          const NumberShows &numberShows) {
  const QImage expected = Expected(sheet);
  const QRegion looked = visible & expected.rect();
  QRegion off;
  for (const QRect &part : looked)
    for (int y = part.top(); y <= part.bottom(); ++y) {
      int run = -1;
      for (int x = part.left(); x <= part.right() + 1; ++x) {
        const bool differs = x <= part.right() && (shown.pixel(origin + QPoint(x, y)) & 0xFFFFFFu) !=
                                                      (expected.pixel(x, y) & 0xFFFFFFu);
        if (differs && run < 0)
          run = x;
        if (!differs && run >= 0) {
          off += QRect(run, y, x - run, 1);
          run = -1;
        }
      }
    }
  QStringList faults;
  const auto where = [](const QRegion &region) {
    int count = 0;
    for (const QRect &part : region)
      count += part.width() * part.height();
    return QString("%1 pixels, the first at %2, %3").arg(count).arg(region.begin()->x()).arg(region.begin()->y());
  };
  const int side = sheet.Side(), scale = sheet.scale;
  QRegion tiles;
  for (int row = 0; row < sheet.Rows(); ++row)
    for (int col = 0; col < sheet.Cols(); ++col) {
      const QRect tile = sheet.Tile(col, row);
      tiles += tile;
      const QRegion here = off & tile;
      const QRect box(tile.topLeft() + QPoint(scale, scale), QSize(side - scale, side - 2 * scale));
      const QString name = QString("tile (%1, %2)").arg(col).arg(row);
      if (!(here - box).isEmpty())
        faults << name + " differs from the model outside its number's box: " + where(here - box);
      const int32_t number = sheet.map[size_t(row) * sheet.Cols() + col];
      const std::optional<bool> shows = numberShows(number);
      const QRect corner(box.topLeft(), QSize(std::min(box.width(), 8 * scale), std::min(box.height(), 8 * scale)));
      if (shows == false && !here.isEmpty())
        faults << name + QString(" shows number %1 where it does not fit").arg(number);
      if (shows == true && (QRegion(corner) - looked).isEmpty() && here.isEmpty())
        faults << name + QString(" shows no number %1").arg(number);
    }
  if (!(off - tiles).isEmpty())
    faults << "outside the whole tiles the canvas differs from the picture: " + where(off - tiles);
  return faults;
}

} // namespace overlaymodel
