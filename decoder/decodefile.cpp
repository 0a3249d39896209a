#include "decoder/decodefile.h"

#include "decoder/channel.h"
#include "decoder/formats.h"
#include "decoder/plausibility.h"
#include "decoder/truncation.h"

namespace {

// Qt's BMP and GIF readers fill in what a cut file lacks without a word, and a JPEG or GIF
// whose data is far too short for the size it claims would cost gigabytes before the
// decoder noticed.
DecodeFailure CheckBeforeDecoding(FileFormat format, ByteWindow &file) {
  if (format == FileFormat::Png)
    return DecodeFailure::None; // libpng notices both itself
  if (format != FileFormat::Jpeg && !FileLooksComplete(file))
    return DecodeFailure::CutShort;
  if (!FileCanHoldItsPicture(file))
    return DecodeFailure::CutShort;
  return DecodeFailure::None;
}

} // namespace

DecodeFailure DecodeFile(ByteWindow &file) {
  input = FileInput(file);
  const FileFormat format = SniffFormat(file);
  if (format == FileFormat::Other)
    return file.Failed() ? DecodeFailure::Unreadable : DecodeFailure::NotAPicture;
  const DecodeFailure refused = CheckBeforeDecoding(format, file);
  if (refused != DecodeFailure::None)
    return refused;
  if (file.Failed())
    return DecodeFailure::Unreadable;
  switch (format) {
  case FileFormat::Png:
    return DecodePng();
  case FileFormat::Jpeg:
    return DecodeJpeg();
  default:
    return DecodeWithQt(format, file);
  }
}
