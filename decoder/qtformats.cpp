// BMP and GIF through Qt's readers, forced to the format the content showed; their
// pictures are laid over black into the shared pixels row by row. 16-bit BMPs are read
// here instead: Qt's reader scales a 5-bit channel to 248 at most, where other viewers
// show white as 255.
#include "decoder/channel.h"
#include "decoder/formats.h"
#include "decoder/sandbox.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

uint32_t Le32(const uint8_t *at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

// One channel of a 16-bit pixel: where its mask lies and how far it reaches.
struct Channel {
  int shift = 0;
  uint32_t largest = 0; // the mask shifted down: 31 for 5 bits, 63 for 6
  uint8_t Of(uint32_t pixel, uint32_t mask) const {
    return largest == 0 ? 0 : uint8_t((((pixel & mask) >> shift) * 255 + largest / 2) / largest); // rounded
  }
};

Channel ChannelOf(uint32_t mask) {
  Channel channel;
  if (mask == 0)
    return channel;
  while (!(mask >> channel.shift & 1))
    ++channel.shift;
  channel.largest = mask >> channel.shift;
  return channel;
}

// A 16-bit BMP, uncompressed (5-5-5) or with bit fields, whose header (the first 70 bytes
// at most) is at hand; its pixels lie inside the file (checked before).
DecodeFailure DecodeBmp16(const uint8_t *header, size_t headerBytes) {
  const uint32_t offset = Le32(header + 10), infoSize = Le32(header + 14), compression = Le32(header + 30);
  const int64_t width = int32_t(Le32(header + 18)), signedHeight = int32_t(Le32(header + 22));
  const int64_t height = std::abs(signedHeight);
  if (width < 1 || height < 1)
    return DecodeFailure::Damaged;
  if (width > 32767 || height > 32767)
    return DecodeFailure::TooLarge;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (compression == 3) { // bit fields: in the header from version 4 on, else right after it
    if (headerBytes < 66 || (infoSize < 52 && offset < 66))
      return DecodeFailure::Damaged;
    for (int i = 0; i < 3; ++i)
      masks[i] = Le32(header + 54 + 4 * i) & 0xFFFF;
  }
  const Channel red = ChannelOf(masks[0]), green = ChannelOf(masks[1]), blue = ChannelOf(masks[2]);
  DecodeFailure refused = DecodeFailure::None;
  uint8_t *rows = RequestPixels(int(width), int(height), 3, refused);
  if (!rows)
    return refused;
  const int64_t stride = PictureStride(width, 3), fileStride = (width * 16 + 31) / 32 * 4;
  input.Rewind();
  input.Skip(offset);
  std::vector<uint8_t> line(size_t(fileStride), 0);
  for (int64_t i = 0; i < height; ++i) {
    if (input.Read(line.data(), line.size()) != line.size())
      return DecodeFailure::CutShort;
    uint8_t *target = rows + (signedHeight < 0 ? i : height - 1 - i) * stride; // positive heights run bottom-up
    for (int64_t x = 0; x < width; ++x) {
      const uint32_t pixel = line[size_t(2 * x)] | line[size_t(2 * x + 1)] << 8;
      target[3 * x] = red.Of(pixel, masks[0]);
      target[3 * x + 1] = green.Of(pixel, masks[1]);
      target[3 * x + 2] = blue.Of(pixel, masks[2]);
    }
    if (signedHeight < 0) // rows from the top down
      ReportRowsDone(int(i) + 1);
  }
  SendDone(int(width), int(height));
  return DecodeFailure::None;
}

// Whether the BMP whose header is at hand has 16 bits a pixel, uncompressed or in bit fields.
bool IsBmp16(const uint8_t *header, size_t headerBytes) {
  if (headerBytes < 34)
    return false;
  const uint32_t infoSize = Le32(header + 14), compression = Le32(header + 30);
  const unsigned bits = header[28] | header[29] << 8;
  return infoSize >= 40 && bits == 16 && (compression == 0 || compression == 3);
}

// The file as Qt's readers see it: the helper's window on the descriptor, so that they
// never touch the descriptor themselves. A read that finds the file shorter than it was
// when decoding began marks the file as cut: Qt's readers make up what they could not read.
class WindowDevice : public QIODevice {
public:
  explicit WindowDevice(ByteWindow &window) : window(window) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return window.Size(); }
  bool CutShort() const { return cut; }

protected:
  // As much as asked wherever the file has it: Qt's readers take a short read for the end.
  qint64 readData(char *to, qint64 most) override {
    qint64 given = 0;
    while (given < most) {
      const QByteArrayView span = window.From(pos() + given);
      if (span.isEmpty()) {
        if (pos() + given < window.Size())
          cut = true;
        break;
      }
      const qint64 step = std::min<qint64>(most - given, span.size());
      std::memcpy(to + given, span.data(), size_t(step));
      given += step;
    }
    return given == 0 && window.Failed() ? -1 : given;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  ByteWindow &window;
  bool cut = false;
};

// The sides of the picture Qt's reader would make, as the header claims them: a BMP's,
// a GIF's logical screen.
std::pair<int64_t, int64_t> ClaimedSides(FileFormat format, ByteWindow &file) {
  if (format == FileFormat::Gif)
    return {file.Le16(6), file.Le16(8)};
  if (file.Le32(14) == 12) // the old OS/2 header: 16-bit sides
    return {file.Le16(18), file.Le16(20)};
  return {std::abs(int64_t(int32_t(file.Le32(18)))), std::abs(int64_t(int32_t(file.Le32(22))))};
}

// One row of picture laid over black as red, green and blue.
void WriteRow(const QImage &picture, int y, uint8_t *target) {
  const int width = picture.width();
  switch (picture.format()) {
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32_Premultiplied: {
    const auto *source = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      target[3 * x] = uint8_t(qRed(source[x]));
      target[3 * x + 1] = uint8_t(qGreen(source[x]));
      target[3 * x + 2] = uint8_t(qBlue(source[x]));
    }
    break;
  }
  case QImage::Format_ARGB32: {
    const auto *source = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = qPremultiply(source[x]);
      target[3 * x] = uint8_t(qRed(pixel));
      target[3 * x + 1] = uint8_t(qGreen(pixel));
      target[3 * x + 2] = uint8_t(qBlue(pixel));
    }
    break;
  }
  default:
    break;
  }
}

} // namespace

DecodeFailure DecodeWithQt(FileFormat format, ByteWindow &file) {
  uint8_t header[70] = {};
  input.Rewind();
  const size_t headerBytes = input.Read(header, sizeof header);
  if (format == FileFormat::Bmp && IsBmp16(header, headerBytes))
    return DecodeBmp16(header, headerBytes);
  WindowDevice device(file);
  QImageReader reader(&device, format == FileFormat::Gif ? "gif" : "bmp");
  reader.setAutoTransform(false);
  QImageReader::setAllocationLimit(0); // the helper's own memory limit bounds what the reader takes
  const QSize announced = reader.size();
  if (announced.isValid() && (announced.width() > 32767 || announced.height() > 32767))
    return DecodeFailure::TooLarge;
  const auto [width, height] = ClaimedSides(format, file);
  if (width <= 32767 && height <= 32767 && width * height > largestQtReaderPixels)
    return DecodeFailure::TooManyPixels; // the reader would refuse it as it refuses damage
  if (announced.isValid() && !announced.isEmpty())
    AllowPicture(announced.width(), announced.height());
  QImage picture = reader.read(); // of an animated GIF the first frame
  if (device.CutShort())
    return DecodeFailure::CutShort;
  if (file.Failed())
    return DecodeFailure::Unreadable;
  if (picture.isNull()) {
    if (announced.isValid() && !announced.isEmpty()) {
      void *trial = std::malloc(size_t(announced.width()) * size_t(announced.height()) * 4);
      std::free(trial);
      if (!trial)
        return DecodeFailure::NoMemory; // the reader's picture could not be made
    }
    return DecodeFailure::Damaged;
  }
  if (picture.width() > 32767 || picture.height() > 32767)
    return DecodeFailure::TooLarge;
  const QImage::Format kept = picture.format();
  if (kept != QImage::Format_RGB32 && kept != QImage::Format_ARGB32 && kept != QImage::Format_ARGB32_Premultiplied)
    picture.convertTo(QImage::Format_ARGB32_Premultiplied); // palettes and the rarer formats
  if (picture.isNull())
    return DecodeFailure::NoMemory;
  DecodeFailure refused = DecodeFailure::None;
  uint8_t *rows = RequestPixels(picture.width(), picture.height(), 3, refused);
  if (!rows)
    return refused;
  WriteInBands();
  for (int y = 0; y < picture.height(); ++y) {
    WriteRow(picture, y, RowPlace(y));
    FinishRows(y + 1);
  }
  SendDone(picture.width(), picture.height());
  return DecodeFailure::None;
}
