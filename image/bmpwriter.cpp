#include "image/bmpwriter.h"

#include "platform/allocation.h"
#include "platform/imagelib.h"
#include "platform/progress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int headerBytes = 54;          // file header 14 + information header 40
constexpr uint64_t batchBytes = 1 << 20; // stored rows handed to the sink at a time, at most (one row at least)

void Put16(std::vector<uint8_t> &out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::vector<uint8_t> Header(uint32_t fileSize, int width, int height, int bitsPerPixel, uint32_t pixelBytes) {
  std::vector<uint8_t> header;
  header.push_back('B');           //  0 signature
  header.push_back('M');           //  1
  Put32(header, fileSize);         //  2 file size
  Put16(header, 0);                //  6 reserved
  Put16(header, 0);                //  8 reserved
  Put32(header, headerBytes);      // 10 offset of the pixel data
  Put32(header, 40);               // 14 size of the information header
  Put32(header, uint32_t(width));  // 18 width
  Put32(header, uint32_t(height)); // 22 height, positive: rows bottom-up
  Put16(header, 1);                // 26 colour planes
  Put16(header, bitsPerPixel);     // 28 bits per pixel
  Put32(header, 0);                // 30 compression: none
  Put32(header, pixelBytes);       // 34 size of the pixel data
  Put32(header, 0);                // 38 horizontal resolution
  Put32(header, 0);                // 42 vertical resolution
  Put32(header, 0);                // 46 colours used
  Put32(header, 0);                // 50 important colours
  return header;
}

// One picture row in BMP order: blue, green, red (, alpha); the padding is left alone.
// A loop of its own for each pixel size lets the compiler move many pixels per step.
template <int bytesPerPixel> void StoreRow(uint8_t *__restrict out, const uint8_t *__restrict row, int width) {
  const int rowBytes = bytesPerPixel * width;
  for (int at = 0; at < rowBytes; at += bytesPerPixel) {
    out[at] = row[at + 2];
    out[at + 1] = row[at + 1];
    out[at + 2] = row[at];
    if constexpr (bytesPerPixel == 4)
      out[at + 3] = row[at + 3];
  }
}

// How many stored rows make up one batch: about batchBytes, one at least, and no more
// than the picture has.
size_t RowsPerBatch(uint64_t storedRow, int height) {
  const uint64_t fitting = storedRow > 0 ? batchBytes / storedRow : batchBytes;
  return size_t(std::min<uint64_t>(std::max<uint64_t>(fitting, 1), uint64_t(height)));
}

} // namespace

bool WriteBmp(ByteSink &sink, int slot) {
  if (!ImageExists(slot))
    return false;
  const int width = ImageWidth(slot), height = ImageHeight(slot), bitsPerPixel = ImageDepth(slot);
  if (bitsPerPixel != 24 && bitsPerPixel != 32)
    return false;
  const int bytesPerPixel = bitsPerPixel / 8;
  const uint64_t storedRow = (uint64_t(width) * bytesPerPixel + 3) / 4 * 4;
  const uint64_t pixelBytes = storedRow * uint64_t(height);
  const uint64_t fileSize = headerBytes + pixelBytes;
  if (fileSize > std::numeric_limits<uint32_t>::max())
    return false; // cannot be stated in the header

  const std::vector<uint8_t> header = Header(uint32_t(fileSize), width, height, bitsPerPixel, uint32_t(pixelBytes));
  if (header.size() != headerBytes || !sink.Write(header.data(), header.size()))
    return false;
  uint64_t written = header.size();
  // Rows are gathered into batches of about batchBytes, so the sink sees few large writes.
  const size_t rowsPerBatch = RowsPerBatch(storedRow, height);
  const size_t batchSize = rowsPerBatch * storedRow;
  const OwnedBytes<uint8_t> batch = AllocateArray<uint8_t>(batchSize);
  if (!batch)
    return false;
  std::memset(batch.get(), 0, batchSize); // the padding stays 0
  const auto storeRow = bytesPerPixel == 4 ? StoreRow<4> : StoreRow<3>;
  size_t rowsInBatch = 0;
  for (int y = height - 1; y >= 0; --y) {
    storeRow(batch.get() + rowsInBatch * storedRow, ImageRowConst(slot, y), width);
    if (++rowsInBatch == rowsPerBatch || y == 0) {
      if (!sink.Write(batch.get(), rowsInBatch * storedRow))
        return false;
      written += rowsInBatch * storedRow;
      rowsInBatch = 0;
    }
    if (!AdvanceProgress(height - y))
      return false; // cancelled
  }
  return written == fileSize;
}
