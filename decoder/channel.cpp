#include "decoder/channel.h"

#include "decoder/sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

FileInput input;

namespace {

void *mappedPixels = nullptr; // what RequestPixels mapped last
size_t mappedBytes = 0;

// The rows ReportRowsDone speaks of: the picture's width, how many rows a report is worth
// (0: the picture is not reported), and the rows said so far.
int reportWidth = 0, rowsPerReport = 0, rowsReported = 0;

// The picture RequestPixels gave, and the band of WriteInBands: rows bandStart and on,
// bandRows of them, the rows before finishedRows written.
uint8_t *pictureRows = nullptr;
int64_t pictureStride = 0;
int pictureHeight = 0;
uint8_t *band = nullptr;
int bandRows = 0, bandStart = 0, finishedRows = 0;

// Puts the band's finished rows into the shared memory at their place.
void FlushBand() {
  const uint8_t *from = band;
  int64_t offset = int64_t(bandStart) * pictureStride, left = int64_t(finishedRows - bandStart) * pictureStride;
  while (left > 0) {
    const ssize_t wrote = pwrite(decoderPixelsFd, from, size_t(left), off_t(offset));
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) { // a system that refuses the call: through the mapping instead
      std::memcpy(pictureRows + offset, from, size_t(left));
      break;
    }
    from += wrote;
    offset += wrote;
    left -= wrote;
  }
  bandStart = finishedRows;
}

void Send(const DecoderMessage &message) {
  uint8_t record[messageBytes];
  EncodeDecoderMessage(message, record);
  size_t sent = 0;
  while (sent < messageBytes) {
    const ssize_t wrote = write(decoderChannelFd, record + sent, messageBytes - sent);
    if (wrote <= 0) {
      if (wrote < 0 && errno == EINTR)
        continue;
      _exit(2); // the program is gone
    }
    sent += size_t(wrote);
  }
}

} // namespace

uint8_t *RequestPixels(int width, int height, int bytesPerPixel, DecodeFailure &failure) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) {
    failure = DecodeFailure::TooLarge;
    return nullptr;
  }
  AllowPicture(width, height);
  DecoderMessage message;
  message.kind = SizeMessage;
  message.width = width;
  message.height = height;
  message.bytesPerPixel = bytesPerPixel;
  Send(message);
  char go = 0;
  ssize_t got;
  while ((got = read(decoderChannelFd, &go, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1 || go != 1) {
    failure = DecodeFailure::NoMemory;
    return nullptr;
  }
  const size_t bytes = size_t(PictureStride(width, bytesPerPixel)) * size_t(height);
  // The program makes the pages of the shared memory on another core while the rows are
  // decoded, from the first row on: each row's first touch of a page then only finds it.
  void *rows = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, decoderPixelsFd, 0);
  if (rows == MAP_FAILED) {
    failure = DecodeFailure::NoMemory;
    return nullptr;
  }
  mappedPixels = rows;
  mappedBytes = bytes;
  // A report for every MiB of rows, or every 128th of the picture when that is more: at
  // most some 130 records a picture, which the socket holds even when nobody reads them
  // until the end (as the fuzzing harness does), so that the helper never waits on them.
  const int64_t reportBytes = std::max(int64_t(1) << 20, int64_t(bytes) / 128);
  reportWidth = width;
  rowsPerReport = bytesPerPixel == 3 ? int(std::max<int64_t>(1, reportBytes / PictureStride(width, 3))) : 0;
  rowsReported = 0;
  pictureRows = static_cast<uint8_t *>(rows);
  pictureStride = PictureStride(width, bytesPerPixel);
  pictureHeight = height;
  bandStart = finishedRows = 0;
  return pictureRows;
}

void ForgetPixels() {
  if (mappedPixels)
    munmap(mappedPixels, mappedBytes);
  mappedPixels = nullptr;
  rowsPerReport = 0;
  std::free(band);
  band = nullptr;
  pictureRows = nullptr;
}

void WriteInBands() {
  if (band || !pictureRows || rowsPerReport == 0)
    return; // only rows of three bytes
  constexpr int64_t bandBytes = int64_t(2) << 20;
  bandRows = int(std::max<int64_t>(2 * bandGroupRows, bandBytes / pictureStride));
  // Cleared, so that the bytes after each row's pixels are the same every time.
  band = static_cast<uint8_t *>(std::calloc(size_t(bandRows), size_t(pictureStride)));
  bandStart = finishedRows;
}

uint8_t *RowPlace(int y) {
  if (!band)
    return pictureRows + y * pictureStride;
  if (y < bandStart || y - bandStart >= bandRows)
    std::abort(); // a decoder that writes out of order
  return band + int64_t(y - bandStart) * pictureStride;
}

void FinishRows(int rows) {
  finishedRows = rows;
  if (band && (rows - bandStart + bandGroupRows > bandRows || rows >= pictureHeight))
    FlushBand();
  ReportRowsDone(band ? bandStart : rows);
}

void ReportRowsDone(int rows) {
  if (rowsPerReport == 0 || rows - rowsReported < rowsPerReport)
    return;
  DecoderMessage message;
  message.kind = RowsMessage;
  message.width = reportWidth;
  message.height = rows;
  Send(message);
  rowsReported = rows;
}

void SendDone(int width, int height) {
  DecoderMessage message;
  message.kind = DoneMessage;
  message.width = width;
  message.height = height;
  Send(message);
}

void SendFailure(DecodeFailure failure) {
  DecoderMessage message;
  message.kind = FailedMessage;
  message.failure = failure;
  Send(message);
}

void NarrowOverBlack(uint8_t *rows, int width, int height, int64_t stride4, int64_t stride3) {
  // Row y of the result starts at or before row y of the source and each pixel is read
  // before anything is written over it, so going front to back loses nothing.
  for (int y = 0; y < height; ++y) {
    const uint8_t *source = rows + y * stride4;
    uint8_t *target = rows + y * stride3;
    for (int x = 0; x < width; ++x) {
      const uint8_t red = source[4 * x], green = source[4 * x + 1], blue = source[4 * x + 2], alpha = source[4 * x + 3];
      target[3 * x] = OverBlack(red, alpha);
      target[3 * x + 1] = OverBlack(green, alpha);
      target[3 * x + 2] = OverBlack(blue, alpha);
    }
  }
}
