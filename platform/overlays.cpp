#include "platform/overlays.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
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

// Half and half with the tint, written straight into the pixels, not blended by a painter. At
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

// The glyphs in the font a painter on out starts with, at the numbers' size.
const NumberGlyphs &GlyphsFor(const QImage &out, int scale) {
  QFont font(QFont(), &out);
  font.setPixelSize(numberPixels * scale);
  static NumberGlyphs glyphs;
  if (glyphs.fontKey != font.key())
    glyphs.Make(font);
  return glyphs;
}

// The box starts inside the tile's lines (scale device pixels wide) and ends inside the tile.
bool NumbersFit(const NumberGlyphs &glyphs, int side, int scale) { return glyphs.height + 2 * scale <= side; }

void PaintNumbers(QPainter &painter, const NumberGlyphs &glyphs, int side, int scale, Span cols, Span rows,
                  const ViewOverlays &overlays) {
  const int pad = scale, height = glyphs.height, inset = scale;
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

// The dashed lines along the tile edges, written straight into the pixels dash by dash,
// where a painter would set up a fill for every dash.
class TileLines {
public:
  TileLines(const ViewOverlays &overlays, int zoom, int scale, const QRect &area)
      : side(overlays.pitch * zoom * scale), dash(2 * scale), width(scale), originX(area.left()),
        left(std::max(area.left(), 0)), top(std::max(area.top(), 0)),
        bottom(std::min(area.top() + area.height(), overlays.pictureHeight * zoom * scale)) {
    const int right = std::min(area.left() + area.width(), overlays.pictureWidth * zoom * scale);
    if (left >= right) {
      bottom = top; // nothing to draw
      return;
    }
    for (int x = std::max(side, (left + side - 1) / side * side); x < right; x += side)
      for (int i = x; i < std::min(x + width, right); ++i)
        columns.push_back(i - originX);
    dashed.resize(size_t(right - left));
    for (int x = left; x < right; ++x)
      dashed[size_t(x - left)] = (x / dash) % 2 ? light : dark;
  }
  static bool Shown(const ViewOverlays &overlays, int zoom) {
    return (overlays.flags & OverlayLines) && overlays.pitch * zoom >= overlayLineMinSide;
  }
  // The vertical lines' dashes go by the view row; a horizontal line, made once, covers
  // them where the lines cross. line[0] is device pixel x = area.left().
  void operator()(int y, uint32_t *line) const {
    if (y < top || y >= bottom)
      return;
    const uint32_t colour = (y / dash) % 2 ? light : dark;
    for (int x : columns)
      line[x] = colour;
    if (y >= side && y % side < width)
      std::copy(dashed.begin(), dashed.end(), line + (left - originX));
  }

private:
  int side, dash, width;          // device pixels
  int originX, left, top, bottom; // the part of the picture within the area: [left, ...), [top, bottom)
  std::vector<int> columns;       // every device column of a vertical line there, from originX
  std::vector<uint32_t> dashed;   // a horizontal line across it
};

// Black, yellow and black rings inside every copy, each width device pixels wide, written
// straight into the pixels from rows made once per paint: a sheet with many blank tiles
// outlines thousands of them at zoom 1, where a painter's twelve fills a tile would cost
// more than the paint itself. Which tiles of a row of tiles are copies is asked once.
class CopyOutlines {
public:
  CopyOutlines(const ViewOverlays &overlays, int zoom, int scale, const QRect &area)
      : overlays(overlays), side(overlays.pitch * zoom * scale), area(area),
        cols(TilesWithin(area.left(), area.width(), side, overlays.cols)) {
    width = side >= 24 * scale ? 2 * scale : scale;
    rings = 3 * width;                      // pixels from a tile's edge the rings cover
    band = std::min(rings, (side + 1) / 2); // rows from the top or bottom edge covered whole
    // pattern row d: a tile's row d rows from its nearest top or bottom edge (d = band: the
    // rows between, where only the columns of the rings are written).
    const uint32_t ringColour[3] = {dark, copyColour, dark};
    pattern.resize(size_t(band + 1) * side);
    for (int d = 0; d <= band; ++d)
      for (int u = 0; u < side; ++u) {
        const int edge = std::min({d, u, side - 1 - u});
        pattern[size_t(d) * side + u] = edge < rings ? ringColour[edge / width] : 0;
      }
  }
  static bool Shown(const ViewOverlays &overlays) { return (overlays.flags & OverlayCopies) && overlays.isCopy; }
  // line[0] is device pixel x = area.left().
  void operator()(int y, uint32_t *line) {
    const int row = y / side;
    if (y < std::max(area.top(), 0) || y > area.bottom() || row >= overlays.rows)
      return;
    if (row != copiesRow) {
      copies.clear();
      for (int col = cols.first; col <= cols.last; ++col)
        if (overlays.isCopy(col, row))
          copies.push_back(col);
      copiesRow = row;
    }
    const int v = y - row * side, d = std::min({v, side - 1 - v, band});
    const uint32_t *from = pattern.data() + size_t(d) * side;
    for (const int col : copies) {
      const int tileLeft = col * side, tileEnd = tileLeft + side;
      const auto put = [&](int first, int end) { // view columns [first, end) of this row
        first = std::max(first, area.left());
        end = std::min(end, area.right() + 1);
        if (first < end)
          std::copy(from + (first - tileLeft), from + (end - tileLeft), line + (first - area.left()));
      };
      if (d < band) {
        put(tileLeft, tileEnd);
      } else {
        put(tileLeft, tileLeft + rings);
        put(tileEnd - rings, tileEnd);
      }
    }
  }

private:
  ViewOverlays overlays;
  int side, width, rings, band;
  QRect area;
  Span cols;
  std::vector<uint32_t> pattern;
  int copiesRow = -1;
  std::vector<int> copies; // the columns of the copies in copiesRow
};

} // namespace

ViewLineHook LineOverlays(const ViewOverlays &overlays, int zoom, int scale, const QRect &area, int &covered) {
  covered = 0;
  if (overlays.pitch <= 0)
    return {};
  std::optional<TileLines> lines;
  std::optional<CopyOutlines> copies;
  if (TileLines::Shown(overlays, zoom)) {
    lines.emplace(overlays, zoom, scale, area);
    covered |= OverlayLines;
  }
  if (CopyOutlines::Shown(overlays)) {
    copies.emplace(overlays, zoom, scale, area);
    covered |= OverlayCopies;
  }
  if (!covered)
    return {};
  return [lines = std::move(lines), copies = std::move(copies)](int y, uint32_t *line) mutable {
    if (lines)
      (*lines)(y, line);
    if (copies)
      (*copies)(y, line);
  };
}

void PaintOverlays(QImage &out, QPoint origin, int zoom, int scale, const ViewOverlays &overlays) {
  if (overlays.flags == 0 || overlays.pitch <= 0)
    return;
  const int side = overlays.pitch * zoom * scale;
  int covered = 0;
  const QRect area(origin, out.size());
  if (const ViewLineHook lay = LineOverlays(overlays, zoom, scale, area, covered))
    for (int y = area.top(); y <= area.bottom(); ++y)
      lay(y, reinterpret_cast<uint32_t *>(out.scanLine(y - area.top())));
  const Span cols = TilesWithin(origin.x(), out.width(), side, overlays.cols);
  const Span rows = TilesWithin(origin.y(), out.height(), side, overlays.rows);
  if (!(overlays.flags & OverlayNumbers) || !overlays.numberAt || cols.last < cols.first || rows.last < rows.first)
    return;
  // No painter is made where no number fits (at zoom 1 it cost a twentieth of the paint).
  const NumberGlyphs &glyphs = GlyphsFor(out, scale);
  if (!NumbersFit(glyphs, side, scale))
    return;
  QPainter painter(&out);
  painter.translate(-origin);
  PaintNumbers(painter, glyphs, side, scale, cols, rows, overlays);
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
