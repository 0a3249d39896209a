/*
 * Enlarges part of a picture by a whole-number zoom, nearest pixel, into a 32-bit image.
 * PaintZoomed clips the requested area to the enlarged picture, builds one view line for each
 * picture row and copies it to every view row that the row covers. At zoom 4, each line is built
 * once and copied four times. The hooks see each built line and each written line.
 */
#include "platform/zoompaint.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

void PaintZoomed(const QImage &picture, int zoom, const QRect &area, QImage &out, const ZoomLineHook &hook,
                 const ViewLineHook &written) {
  // Any format but RGBA8888 is read as three bytes a pixel, taken as red, green, blue; alpha is
  // dropped.
  const int bpp = picture.format() == QImage::Format_RGBA8888 ? 4 : 3;
  const int viewWidth = picture.width() * zoom, viewHeight = picture.height() * zoom;
  const int left = std::max(area.left(), 0), right = std::min(area.left() + area.width(), viewWidth);
  const int top = std::max(area.top(), 0), bottom = std::min(area.top() + area.height(), viewHeight);
  // Nothing of the area lies on the enlarged picture, so out is left untouched.
  if (left >= right || top >= bottom)
    return;
  std::vector<uint32_t> row(size_t(right - left));
  int builtFor = -1; // picture row that row currently holds
  for (int y = top; y < bottom; ++y) {
    const int sourceY = y / zoom;
    // At zoom 3, view rows 6, 7 and 8 all map to picture row 2, so the line is built once and
    // reused.
    if (sourceY != builtFor) {
      const uint8_t *line = picture.constScanLine(sourceY);
      for (int x = left; x < right; ++x) {
        const uint8_t *p = line + (x / zoom) * bpp;
        row[size_t(x - left)] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      }
      builtFor = sourceY;
      if (hook)
        hook(sourceY, row.data(), left, right);
    }
    uint32_t *const line = reinterpret_cast<uint32_t *>(out.scanLine(y - area.top()));
    // left - area.left() is positive when the area starts left of the picture; those pixels of out
    // stay as they were.
    std::memcpy(line + (left - area.left()), row.data(), row.size() * 4);
    if (written)
      written(y, line);
  }
}
