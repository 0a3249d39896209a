#include "decoder/decodefile.h"

#include "decoder/channel.h"
#include "decoder/formats.h"
#include "image/plausibility.h"
#include "image/truncation.h"

#include <QFile>
#include <cstring>

FileFormat SniffFormat() {
  uint8_t head[8] = {};
  input.Rewind();
  const size_t got = input.Read(head, sizeof head);
  const auto startsWith = [&](const char *magic, size_t length) {
    return got >= length && std::memcmp(head, magic, length) == 0;
  };
  if (startsWith("BM", 2))
    return FileFormat::Bmp;
  if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
    return FileFormat::Gif;
  if (startsWith("\xFF\xD8\xFF", 3))
    return FileFormat::Jpeg;
  if (startsWith("\x89PNG\r\n\x1A\n", 8))
    return FileFormat::Png;
  return FileFormat::Other;
}

namespace {

// The checks that still earn their place before decoding: Qt's BMP and GIF readers fill in
// what a cut file lacks without a word, and a JPEG or GIF whose data is far too short for
// the size it claims would cost gigabytes before the decoder noticed.
DecodeFailure CheckBeforeDecoding(FileFormat format) {
  if (format == FileFormat::Png)
    return DecodeFailure::None; // libpng notices both itself
  QFile file;
  if (!file.open(decoderFileFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return DecodeFailure::Unreadable;
  if (format != FileFormat::Jpeg && !FileLooksComplete(file))
    return DecodeFailure::CutShort;
  file.seek(0);
  if (!FileCanHoldItsPicture(file))
    return DecodeFailure::CutShort;
  return DecodeFailure::None;
}

} // namespace

DecodeFailure DecodeFile() {
  const FileFormat format = SniffFormat();
  if (format == FileFormat::Other)
    return input.Failed() ? DecodeFailure::Unreadable : DecodeFailure::NotAPicture;
  const DecodeFailure refused = CheckBeforeDecoding(format);
  if (refused != DecodeFailure::None)
    return refused;
  input.Rewind();
  switch (format) {
  case FileFormat::Png:
    return DecodePng();
  case FileFormat::Jpeg:
    return DecodeJpeg();
  default:
    return DecodeWithQt(format);
  }
}
