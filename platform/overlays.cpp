#include "platform/overlays.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t dark = 0xFF000000u;
constexpr uint32_t light = 0xFFFFFFFFu;
constexpr uint32_t movedTint = 0xFF0080FFu; // blended half and half over a moved tile
constexpr uint32_t copyColour = 0xFFFFDC00u; // yellow (255, 220, 0)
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
  // The rows of the horizontal lines all take one dashed row, made once.
  std::vector<uint32_t> dashed(size_t(right - left));
  for (int x = left; x < right; ++x)
    dashed[size_t(x - left)] = (x / dash) % 2 ? light : dark;
  for (int y = std::max(side, (top + side - 1) / side * side); y < bottom; y += side)
    for (int j = y; j < std::min(y + width, bottom); ++j)
      std::copy(dashed.begin(), dashed.end(), out.Line(j) + left);
}

// Half and half with the tint, written straight into the pixels for the same reason. At
// zoom 1 it touches every pixel of every moved tile: on x86 it is built twice, with AVX2
// and without, and the processor's own picks one at start (bench/ "overlays" measures it).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target_clones("avx2", "default")))
#endif
void Tint(uint32_t *line, int from, int to) {
  constexpr uint32_t tintHalf = (movedTint >> 1) & 0x7F7F7Fu;
  for (int x = from; x < to; ++x)
    line[x] = 0xFF000000u | (((line[x] >> 1) & 0x7F7F7Fu) + tintHalf);
}

// Adds view columns [left, right) of the moved tiles of one row of tiles to spans.
void MovedSpans(const ViewOverlays &overlays, int side, int row, int left, int right,
                std::vector<std::pair<int, int>> &spans) {
  spans.clear();
  const Span cols = TilesWithin(left, right - left, side, overlays.cols);
  for (int col = cols.first; col <= cols.last; ++col) {
    if (overlays.numberAt(col, row) == int64_t(row) * overlays.cols + col)
      continue;
    const int from = std::max(col * side, left), to = std::min((col + 1) * side, right);
    if (!spans.empty() && spans.back().second == from)
      spans.back().second = to;
    else
      spans.emplace_back(from, to);
  }
}

// The digits and the minus sign, each drawn once in white into an image its advance
// wide: a number is then its backing box and one small image a character. Laying out
// and drawing the text of every visible tile cost more than the rest of the paint at
// high zoom; digits have no kerning, so the characters side by side are the text.
struct NumberGlyphs {
  QString fontKey;
  int height = 0;
  QImage glyph[11]; // '0' .. '9', then '-'
  int advance[11] = {};

  void Make(const QFont &font) {
    const QFontMetrics metrics(font);
    fontKey = font.key();
    height = metrics.height();
    for (int k = 0; k < 11; ++k) {
      const QChar character = k < 10 ? QChar('0' + k) : QChar('-');
      advance[k] = metrics.horizontalAdvance(character);
      glyph[k] = QImage(std::max(1, advance[k]), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
      glyph[k].fill(Qt::transparent);
      QPainter painter(&glyph[k]);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(QPoint(0, metrics.ascent()), QString(character));
    }
  }
  static int Index(char character) { return character == '-' ? 10 : character - '0'; }
};

void PaintNumbers(QPainter &painter, int side, int scale, Span cols, Span rows, const ViewOverlays &overlays) {
  QFont font = painter.font();
  font.setPixelSize(numberPixels * scale);
  static NumberGlyphs glyphs;
  if (glyphs.fontKey != font.key())
    glyphs.Make(font);
  // The box starts inside the tile's lines (scale device pixels wide) and ends inside the tile.
  const int pad = scale, height = glyphs.height, inset = scale;
  if (height + 2 * pad > side)
    return; // no number fits on a tile this small
  for (int row = rows.first; row <= rows.last; ++row)
    for (int col = cols.first; col <= cols.last; ++col) {
      char text[12];
      const char *const end = std::to_chars(text, text + sizeof text, overlays.numberAt(col, row)).ptr;
      int width = 0;
      for (const char *at = text; at < end && inset + width + 2 * pad <= side; ++at)
        width += glyphs.advance[NumberGlyphs::Index(*at)];
      if (inset + width + 2 * pad > side)
        continue; // more digits than fit
      const QRect box(col * side + inset, row * side + inset, width + 2 * pad, height);
      painter.fillRect(box, QColor(0, 0, 0, 170));
      int x = box.left() + pad;
      for (const char *at = text; at < end; ++at) {
        const int k = NumberGlyphs::Index(*at);
        painter.drawImage(x, box.top(), glyphs.glyph[k]);
        x += glyphs.advance[k];
      }
    }
}

// Black, yellow and black rings inside every copy, each width device pixels wide. Written
// straight into the pixels from rows made once per paint: a sheet with many blank tiles
// outlines thousands of them at zoom 1, where a painter's twelve fills a tile would cost
// more than the paint itself.
void OutlineCopies(const Pixels &out, const QRect &clip, int side, int scale, Span cols, Span rows,
                   const ViewOverlays &overlays) {
  const int width = side >= 24 * scale ? 2 * scale : scale;
  const int rings = 3 * width;                        // pixels from a tile's edge the rings cover
  const int band = std::min(rings, (side + 1) / 2);    // rows from the top or bottom edge covered whole
  // pattern row d: a tile's row d rows from its nearest top or bottom edge (d = band: the
  // rows between, where only the columns of the rings are written).
  const uint32_t ringColour[3] = {dark, copyColour, dark};
  std::vector<uint32_t> pattern(size_t(band + 1) * side);
  for (int d = 0; d <= band; ++d)
    for (int u = 0; u < side; ++u) {
      const int edge = std::min({d, u, side - 1 - u});
      pattern[size_t(d) * side + u] = edge < rings ? ringColour[edge / width] : 0;
    }
  for (int row = rows.first; row <= rows.last; ++row)
    for (int col = cols.first; col <= cols.last; ++col) {
      if (!overlays.isCopy(col, row))
        continue;
      const QRect tile(col * side, row * side, side, side);
      const int left = std::max(tile.left(), clip.left()), right = std::min(tile.right(), clip.right()) + 1;
      const int top = std::max(tile.top(), clip.top()), bottom = std::min(tile.bottom(), clip.bottom());
      for (int y = top; y <= bottom; ++y) {
        const int v = y - tile.top(), d = std::min({v, side - 1 - v, band});
        const uint32_t *from = pattern.data() + size_t(d) * side;
        uint32_t *line = out.Line(y);
        const auto put = [&](int first, int end) { // view columns [first, end) of this row
          first = std::max(first, left);
          end = std::min(end, right);
          if (first < end)
            std::copy(from + (first - tile.left()), from + (end - tile.left()), line + first);
        };
        if (d < band) {
          put(left, right);
        } else {
          put(tile.left(), tile.left() + rings);
          put(tile.right() + 1 - rings, tile.right() + 1);
        }
      }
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
  if ((overlays.flags & OverlayLines) && overlays.pitch * zoom >= overlayLineMinSide)
    PaintLines(pixels, out.size(), side, scale, overlays.pictureWidth * zoom * scale,
               overlays.pictureHeight * zoom * scale);
  if (!anyTile)
    return;
  if ((overlays.flags & OverlayCopies) && overlays.isCopy)
    OutlineCopies(pixels, QRect(origin, out.size()), side, scale, cols, rows, overlays);
  if ((overlays.flags & OverlayNumbers) && overlays.numberAt) {
    QPainter painter(&out);
    painter.translate(-origin);
    PaintNumbers(painter, side, scale, cols, rows, overlays);
  }
}

bool OverlayTileAt(const ViewOverlays &overlays, int zoom, QPoint at, int &col, int &row) {
  const int side = overlays.pitch * zoom;
  if (side <= 0 || at.x() < 0 || at.y() < 0)
    return false;
  col = at.x() / side;
  row = at.y() / side;
  return col < overlays.cols && row < overlays.rows;
}

void MovedTint::operator()(int sourceY, uint32_t *line, int left, int right) {
  const int row = sourceY * zoomScale / side;
  if (row >= overlays.rows || !overlays.numberAt)
    return;
  if (row != spansRow || left != spansLeft || right != spansRight) {
    MovedSpans(overlays, side, row, left, right, spans);
    spansRow = row;
    spansLeft = left;
    spansRight = right;
  }
  for (const auto &[from, to] : spans)
    Tint(line - left, from, to);
}
