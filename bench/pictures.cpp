/*
 * Builds the benchmark's synthetic pictures in memory as 24-bit RGB images, writes one to disk
 * with libpng directly, and loads a picture or a shuffled map into the program's shared state. The
 * generators fill each scanline byte by byte, three bytes a pixel. WriteBarePng opens the file and
 * runs every libpng call inside WriteRows, so an error's jump lands there; it then frees libpng's
 * structures and closes the file either way.
 */
#include "bench/pictures.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "tilemap/tilemap.h"

#include <QColor>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <random>

QImage TileSheet(int width, int height) {
  constexpr int designs = 48;
  uint8_t palette[designs][3];
  for (int d = 0; d < designs; ++d) {
    // The modulo binds before the addition, so red stays in 40..239, green in 30..239 and blue in
    // 20..239.
    palette[d][0] = uint8_t(40 + d * 37 % 200);
    palette[d][1] = uint8_t(30 + d * 91 % 210);
    palette[d][2] = uint8_t(20 + d * 53 % 220);
  }
  QImage sheet(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    uint8_t *row = sheet.scanLine(y);
    const int tileRow = y / 16, ly = y % 16;
    for (int x = 0; x < width; ++x, row += 3) {
      const int tileCol = x / 16, lx = x % 16;
      // Mixes tile column and row so neighbours differ; for column 1, row 2: (7 + 26 + 2 % 5) % 48
      // = 35.
      const int d = (tileCol * 7 + tileRow * 13 + (tileCol * tileRow) % 5) % designs;
      const uint8_t *colour = palette[d];
      int shade = 0; // flat body
      // The first matching case wins: border, then both diagonals, then the design's pattern, then
      // a hashed speckle on about one pixel in six, offset by -16..+15.
      if (lx == 0 || ly == 0 || lx == 15 || ly == 15)
        shade = -60; // outline
      else if (lx == ly || lx + ly == 15)
        shade = 50; // highlight
      else if ((lx * (d + 3) + ly * 5) % 13 == 0)
        shade = 25; // detail of the design
      else if (const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u; (h >> 13) % 6 == 0)
        shade = int(h >> 27) - 16; // speckle that differs from tile to tile
      for (int c = 0; c < 3; ++c) {
        const int value = colour[c] + shade;
        // Clamped, since the outline's -60 can fall below 0 and the highlight can pass 255.
        row[c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
  return sheet;
}

QImage Noise(int width, int height) {
  QImage noise(width, height, QImage::Format_RGB888);
  // A fixed nonzero seed, since a xorshift state of zero stays zero; every run makes the same
  // bytes.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int y = 0; y < height; ++y) {
    uint8_t *row = noise.scanLine(y);
    const size_t bytes = size_t(width) * 3;
    // One xorshift64 step fills 8 bytes; the last chunk of a row copies only what is left (a
    // 5-pixel row of 15 bytes takes 8, then 7). The state carries on across rows.
    for (size_t at = 0; at < bytes; at += 8) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(row + at, &state, bytes - at < 8 ? bytes - at : 8);
    }
  }
  return noise;
}

QImage SingleColour(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  picture.fill(QColor(40, 120, 200));
  return picture;
}

QImage FlatTiles(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    uint8_t *row = picture.scanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      const int design = (x / 16 * 7 + y / 16 * 13) % 48;
      // Red loses twice the outline, so its minimum is 40 - 40 = 0 and no channel wraps.
      const int outline = x % 16 == 0 || y % 16 == 0 || x % 16 == 15 || y % 16 == 15 ? 20 : 0;
      row[0] = uint8_t(40 + design * 37 % 200 - 2 * outline);
      row[1] = uint8_t(30 + design * 91 % 210 - outline);
      row[2] = uint8_t(20 + design * 53 % 220 - outline);
    }
  }
  return picture;
}

QImage Gradient(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    uint8_t *row = picture.scanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      // The max guards a one-pixel side against division by zero; the last column reaches 255.
      row[0] = uint8_t(x * 255 / std::max(1, width - 1));
      row[1] = uint8_t(y * 255 / std::max(1, height - 1));
      row[2] = uint8_t((x + y) * 255 / std::max(1, width + height - 2));
    }
  }
  return picture;
}

namespace {

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }

// Every libpng call runs in this frame, which owns nothing: an error jumps back here.
bool WriteRows(png_structp png, png_infop info, FILE *file, const QImage &picture, int level) {
  // setjmp returns nonzero when OnPngError jumps back from a failed call.
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, file);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height(); ++y)
    png_write_row(png, picture.constScanLine(y));
  png_write_end(png, nullptr);
  return true;
}

} // namespace

bool WriteBarePng(const QString &path, const QImage &picture, int level) {
  FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = WriteRows(png, info, file, picture, level);
  png_destroy_write_struct(&png, &info);
  // fclose runs before the && is judged, so the file is closed even when writing failed.
  return std::fclose(file) == 0 && written;
}

void PutPicture(QImage picture, int tile) {
  FreeImage(workImage);
  AdoptImage(workImage, std::move(picture));
  tileSize = tile;
  gridOn = 0;
  InitTileMap();
  remapped = 0;
  UpdateControls();
  zoom = 1;
  RefreshView();
}

void PermuteMap(unsigned seed) {
  OwnedBytes<int32_t> numbers = WholeTileNumbers();
  const size_t count = WholeTileCount();
  std::shuffle(numbers.get(), numbers.get() + count, std::mt19937(seed));
  // Written back in bands of tileRowBand rows, the last one shorter: 10 rows in bands of 4 give 4,
  // 4 and 2.
  for (int top = 0; top < tileRows; top += tileRowBand)
    SetWholeTileRows(top, std::min(tileRowBand, tileRows - top), numbers.get() + size_t(top) * size_t(tileCols));
  remapped = 1;
}

// For example, 8192 by 8192 gives "8192 × 8192".
QString Side(int width, int height) { return QString("%1 × %2").arg(width).arg(height); }
