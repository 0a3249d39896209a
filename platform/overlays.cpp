#include "platform/overlays.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t dark = 0xFF000000u;
constexpr uint32_t light = 0xFFFFFFFFu;
constexpr uint32_t movedTint = 0xFF0080FFu; // blended half and half over a moved tile
const QColor copyColour(255, 220, 0);
constexpr int numberPixels = 10; // text height of the tile numbers, canvas pixels

// The tiles and device pixels of out that one paint looks at.
struct Span {
  int first, last; // tile columns or rows, inclusive; last < first when none
};

Span TilesWithin(int from, int length, int side, int count) {
  if (count <= 0 || side <= 0 || length <= 0)
    return {0, -1};
  return {std::max(0, from / side), std::min(count - 1, (from + length - 1) / side)};
}

// The pixels of row y of out (device pixels from origin), found without a detach check.
struct Pixels {
  uint8_t *bits;
  qsizetype bytesPerLine;
  QPoint origin;
  uint32_t *Line(int y) const { return reinterpret_cast<uint32_t *>(bits + (y - origin.y()) * bytesPerLine) - origin.x(); }
};

// Lines are written straight into the pixels, dash by dash: one pass over a few columns
// and rows of the visible part, which keeps their cost to a few per cent of a paint at
// zoom 1 (bench/ measures it), where a painter would set up a fill for every dash.
void PaintLines(const Pixels &out, QSize size, int side, int scale, int viewWidth, int viewHeight) {
  const int dash = 2 * scale, width = scale;
  const QPoint origin = out.origin;
  const int top = std::max(origin.y(), 0), bottom = std::min(origin.y() + size.height(), viewHeight);
  const int left = std::max(origin.x(), 0), right = std::min(origin.x() + size.width(), viewWidth);
  if (top >= bottom || left >= right)
    return;
  std::vector<int> columns; // every device column of a vertical line within the area
  for (int x = std::max(side, (left + side - 1) / side * side); x < right; x += side)
    for (int i = x; i < std::min(x + width, right); ++i)
      columns.push_back(i);
  for (int y = top; y < bottom; ++y) {
    uint32_t *line = out.Line(y);
    const uint32_t colour = (y / dash) % 2 ? light : dark;
    for (int x : columns)
      line[x] = colour;
  }
  for (int y = std::max(side, (top + side - 1) / side * side); y < bottom; y += side)
    for (int j = y; j < std::min(y + width, bottom); ++j) {
      uint32_t *line = out.Line(j);
      for (int x = left; x < right; ++x)
        line[x] = (x / dash) % 2 ? light : dark;
    }
}

// Half and half with the tint, written straight into the pixels for the same reason,
// line by line across the moved tiles of each row of tiles.
void TintTiles(const Pixels &out, QSize size, int side, Span cols, Span rows, const ViewOverlays &overlays) {
  constexpr uint32_t tintHalf = (movedTint >> 1) & 0x7F7F7Fu;
  const QPoint origin = out.origin;
  std::vector<std::pair<int, int>> spans; // device columns [first, end) of the moved tiles of a row
  for (int row = rows.first; row <= rows.last; ++row) {
    spans.clear();
    for (int col = cols.first; col <= cols.last; ++col) {
      if (overlays.numberAt(col, row) == int64_t(row) * overlays.cols + col)
        continue;
      const int left = std::max(col * side, origin.x()), right = std::min((col + 1) * side, origin.x() + size.width());
      if (!spans.empty() && spans.back().second == left)
        spans.back().second = right;
      else
        spans.emplace_back(left, right);
    }
    if (spans.empty())
      continue;
    const int top = std::max(row * side, origin.y()), bottom = std::min((row + 1) * side, origin.y() + size.height());
    for (int y = top; y < bottom; ++y) {
      uint32_t *line = out.Line(y);
      for (const auto &[left, right] : spans)
        for (int x = left; x < right; ++x)
          line[x] = 0xFF000000u | (((line[x] >> 1) & 0x7F7F7Fu) + tintHalf);
    }
  }
}

void PaintNumbers(QPainter &painter, int side, int scale, Span cols, Span rows, const ViewOverlays &overlays) {
  QFont font = painter.font();
  font.setPixelSize(numberPixels * scale);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int pad = scale, height = metrics.height();
  if (height + 2 * pad > side)
    return; // no number fits on a tile this small
  // Numbers with more digits than fit are passed over before any text is made of them.
  int digitsThatFit = 0;
  while (digitsThatFit < 11 && metrics.horizontalAdvance(QString(digitsThatFit + 1, '8')) + 2 * pad <= side)
    ++digitsThatFit;
  for (int row = rows.first; row <= rows.last; ++row)
    for (int col = cols.first; col <= cols.last; ++col) {
      const int32_t number = overlays.numberAt(col, row);
      int digits = number < 0 ? 2 : 1;
      for (int64_t rest = std::abs(int64_t(number)); rest >= 10; rest /= 10)
        ++digits;
      if (digits > digitsThatFit)
        continue;
      const QString text = QString::number(number);
      const int width = metrics.horizontalAdvance(text);
      if (width + 2 * pad > side)
        continue;
      const QRect box(col * side + 1, row * side + 1, width + 2 * pad, height);
      painter.fillRect(box, QColor(0, 0, 0, 170));
      painter.setPen(Qt::white);
      painter.drawText(box, Qt::AlignCenter, text);
    }
}

// A frame of width pixels just inside box.
void Frame(QPainter &painter, const QRect &box, int width, const QColor &colour) {
  painter.fillRect(QRect(box.left(), box.top(), box.width(), width), colour);
  painter.fillRect(QRect(box.left(), box.bottom() - width + 1, box.width(), width), colour);
  painter.fillRect(QRect(box.left(), box.top(), width, box.height()), colour);
  painter.fillRect(QRect(box.right() - width + 1, box.top(), width, box.height()), colour);
}

void OutlineCopies(QPainter &painter, int side, int scale, Span cols, Span rows, const ViewOverlays &overlays) {
  const int width = side >= 24 * scale ? 2 * scale : scale;
  for (int row = rows.first; row <= rows.last; ++row)
    for (int col = cols.first; col <= cols.last; ++col)
      if (overlays.isCopy(col, row)) {
        const QRect tile(col * side, row * side, side, side);
        Frame(painter, tile, width, Qt::black);
        Frame(painter, tile.adjusted(width, width, -width, -width), width, copyColour);
        Frame(painter, tile.adjusted(2 * width, 2 * width, -2 * width, -2 * width), width, Qt::black);
      }
}

} // namespace

void PaintOverlays(QImage &out, QPoint origin, int zoom, int scale, const ViewOverlays &overlays) {
  if (overlays.flags == 0 || overlays.pitch <= 0)
    return;
  const int side = overlays.pitch * zoom * scale;
  const Span cols = TilesWithin(origin.x(), out.width(), side, overlays.cols);
  const Span rows = TilesWithin(origin.y(), out.height(), side, overlays.rows);
  const bool anyTile = cols.last >= cols.first && rows.last >= rows.first;
  const Pixels pixels{out.bits(), out.bytesPerLine(), origin};
  if ((overlays.flags & OverlayMoved) && anyTile && overlays.numberAt)
    TintTiles(pixels, out.size(), side, cols, rows, overlays);
  if ((overlays.flags & OverlayLines) && overlays.pitch * zoom >= overlayLineMinSide)
    PaintLines(pixels, out.size(), side, scale, overlays.pictureWidth * zoom * scale,
               overlays.pictureHeight * zoom * scale);
  if (!anyTile || !(overlays.flags & (OverlayNumbers | OverlayCopies)))
    return;
  QPainter painter(&out);
  painter.translate(-origin);
  if ((overlays.flags & OverlayCopies) && overlays.isCopy)
    OutlineCopies(painter, side, scale, cols, rows, overlays);
  if ((overlays.flags & OverlayNumbers) && overlays.numberAt)
    PaintNumbers(painter, side, scale, cols, rows, overlays);
}

bool OverlayTileAt(const ViewOverlays &overlays, int zoom, QPoint at, int &col, int &row) {
  const int side = overlays.pitch * zoom;
  if (side <= 0 || at.x() < 0 || at.y() < 0)
    return false;
  col = at.x() / side;
  row = at.y() / side;
  return col < overlays.cols && row < overlays.rows;
}
