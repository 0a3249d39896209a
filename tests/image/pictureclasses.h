// The kinds of picture whose PNG streams must be as small as zlib's own: a single colour,
// flat-coloured tiles with outlines, a smooth gradient and noise, as filtered rows (each
// row behind its filter byte 0) of RGB pixels. Made fast enough for 4096 x 4096.
#pragma once

#include <QImage>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pictureclasses {

enum Kind { SingleColour, FlatTiles, Gradient, Noise };

inline std::string Name(Kind kind) {
  const char *const names[] = {"SingleColour", "FlatTiles", "Gradient", "Noise"};
  return names[kind];
}

// The RGB pixels of row y.
inline void PaintRow(Kind kind, int width, int height, int y, uint8_t *row, uint64_t &noise) {
  for (int x = 0; x < width; ++x, row += 3) {
    switch (kind) {
    case SingleColour:
      row[0] = 40, row[1] = 120, row[2] = 200;
      break;
    case FlatTiles: {
      const int design = (x / 16 * 7 + y / 16 * 13) % 48;
      const bool outline = x % 16 == 0 || y % 16 == 0 || x % 16 == 15 || y % 16 == 15;
      row[0] = uint8_t(40 + design * 37 % 200 - (outline ? 40 : 0));
      row[1] = uint8_t(30 + design * 91 % 210 - (outline ? 30 : 0));
      row[2] = uint8_t(20 + design * 53 % 220 - (outline ? 20 : 0));
      break;
    }
    case Gradient:
      row[0] = uint8_t(x * 255 / std::max(1, width - 1));
      row[1] = uint8_t(y * 255 / std::max(1, height - 1));
      row[2] = uint8_t((x + y) * 255 / std::max(1, width + height - 2));
      break;
    case Noise:
      noise ^= noise << 13;
      noise ^= noise >> 7;
      noise ^= noise << 17;
      std::memcpy(row, &noise, 3);
      break;
    }
  }
}

inline QImage Picture(Kind kind, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  uint64_t noise = 0x9E3779B97F4A7C15ull;
  for (int y = 0; y < height; ++y)
    PaintRow(kind, width, height, y, picture.scanLine(y), noise);
  return picture;
}

inline std::vector<uint8_t> FilteredRows(Kind kind, int width, int height) {
  const size_t stride = size_t(width) * 3 + 1;
  std::vector<uint8_t> rows(stride * size_t(height), 0);
  uint64_t noise = 0x9E3779B97F4A7C15ull;
  for (int y = 0; y < height; ++y)
    PaintRow(kind, width, height, y, &rows[size_t(y) * stride + 1], noise);
  return rows;
}

} // namespace pictureclasses
