#include "decoder/truncation.h"

#include "decoder/filewalk.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The pixel data must lie inside the file. Its size is known only for uncompressed
// bitmaps (no compression, bit fields); of a compressed one only the start can be checked.
// The size field of the file header is not used: writers often leave it 0 or wrong.
bool BmpComplete(ByteWindow &bytes) {
  constexpr qint64 fileHeader = 14;
  const int64_t length = bytes.Size();
  if (length < fileHeader + 4)
    return false;
  const int64_t offset = bytes.Le32(10);
  const uint32_t infoSize = bytes.Le32(fileHeader);
  int64_t width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0;
  if (infoSize == 12) { // the old OS/2 header: 16-bit sides, never compressed
    if (length < fileHeader + 12)
      return false;
    width = bytes.Le16(18);
    height = bytes.Le16(20);
    bitCount = bytes.Le16(24);
  } else {
    if (infoSize < 16 || length < fileHeader + 20)
      return false;
    width = int32_t(bytes.Le32(18));
    height = std::abs(int64_t(int32_t(bytes.Le32(22)))); // negative: rows top-down
    bitCount = bytes.Le16(28);
    if (infoSize >= 20)
      compression = bytes.Le32(30);
  }
  if (offset >= length)
    return false;
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6; // RGB, (alpha) bit fields
  const bool knownDepth = bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                          bitCount == 24 || bitCount == 32;
  if (!uncompressed || !knownDepth || width <= 0)
    return true; // the reader judges the rest; its own checks refuse nonsense sides and depths
  const int64_t rowBytes = (width * bitCount + 31) / 32 * 4; // every row padded to 4 bytes
  // rowBytes * height <= length - offset, without overflowing for absurd sides
  return height == 0 || rowBytes <= (length - offset) / height;
}

bool WindowLooksComplete(ByteWindow &bytes) {
  switch (SniffFormat(bytes)) {
  case FileFormat::Bmp:
    return BmpComplete(bytes);
  case FileFormat::Gif: {
    const GifWalk walk = WalkGif(bytes);
    return walk.reachesTrailer || (walk.hasFrame && walk.endsBetweenBlocks);
  }
  case FileFormat::Jpeg: // libjpeg and libpng tell data cut short themselves
  case FileFormat::Png:
  case FileFormat::Other:
    break;
  }
  return true;
}

} // namespace

bool FileLooksComplete(QByteArrayView bytes) { return CheckBytes(bytes, WindowLooksComplete); }

bool FileAtPathLooksComplete(const QString &path) { return CheckFileAtPath(path, WindowLooksComplete); }

bool FileLooksComplete(ByteWindow &file) { return WindowLooksComplete(file); }
