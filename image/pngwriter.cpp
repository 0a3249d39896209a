#include "image/pngwriter.h"

#include "image/segmenteddeflate.h"
#include "platform/allocation.h"
#include "platform/imagelib.h"
#include "platform/progress.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

constexpr size_t idatBytes = 8192; // compressed bytes a chunk, as libpng writes them

// libpng must not return from its error callback: jump back to the setjmp of the call.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToSink(png_structp png, png_bytep data, size_t length) {
  ByteSink *sink = static_cast<ByteSink *>(png_get_io_ptr(png));
  if (!sink->Write(data, length))
    png_error(png, "the bytes could not be written");
}

void FlushNothing(png_structp) {} // the sink decides when its bytes reach the disk

// libpng's memory comes from the program's allocator: when it fails, libpng reports an
// error and the writing stops like any other failed write.
png_voidp AllocateForPng(png_structp, png_alloc_size_t bytes) { return AllocateBytes(bytes); }
void FreeForPng(png_structp, png_voidp bytes) { FreeBytes(bytes); }

// Each libpng call that can fail runs in a frame of its own that owns nothing: an error
// jumps back to its setjmp with longjmp, which runs no destructors.

// The signature and the image header.
bool WriteHeader(png_structp png, png_infop info, ByteSink *sink, int slot) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_write_fn(png, sink, WriteToSink, FlushNothing);
  png_set_IHDR(png, info, png_uint_32(ImageWidth(slot)), png_uint_32(ImageHeight(slot)), 8,
               ImageDepth(slot) == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool WriteChunk(png_structp png, const char *type, const uint8_t *data, size_t size) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
  return true;
}

// Gathers the compressed stream into IDAT chunks of idatBytes; the last one takes the rest.
class IdatChunks {
public:
  explicit IdatChunks(png_structp png) : png(png) {}
  bool Add(const uint8_t *data, size_t size) {
    while (size > 0) {
      const size_t take = std::min(size, idatBytes - used);
      std::memcpy(buffer + used, data, take);
      used += take;
      data += take;
      size -= take;
      if (used == idatBytes && !Flush())
        return false;
    }
    return true;
  }
  bool Flush() {
    const bool written = used == 0 || WriteChunk(png, "IDAT", buffer, used);
    used = 0;
    return written;
  }

private:
  png_structp png;
  uint8_t buffer[idatBytes];
  size_t used = 0;
};

// The rows, each behind its filter byte 0 (None), as one zlib stream at level 9,
// compressed on every core straight from the picture. Each row done is reported as
// progress.
bool WriteImageData(png_structp png, int slot) {
  const int height = ImageHeight(slot);
  const size_t rowBytes = size_t(ImageWidth(slot)) * size_t(ImageDepth(slot) / 8);
  const uint64_t stride = rowBytes + 1;
  const OwnedBytes<const uint8_t *> rows = AllocateArray<const uint8_t *>(size_t(height));
  if (!rows)
    return false;
  for (int y = 0; y < height; ++y)
    rows[size_t(y)] = ImageRowConst(slot, y); // the rows are already R, G, B(, A)
  // The filtered rows as the stream the workers read, each range from where it lies.
  const auto source = [&rows, rowBytes, stride](uint64_t begin, uint64_t end, const segmenteddeflate::Take &take) {
    static const uint8_t filterNone = 0;
    for (uint64_t at = begin; at < end;) {
      const uint64_t y = at / stride, within = at % stride;
      const size_t size = within == 0 ? 1 : size_t(std::min<uint64_t>(stride - within, end - at));
      if (!take(within == 0 ? &filterNone : rows[size_t(y)] + (within - 1), size))
        return false;
      at += size;
    }
    return true;
  };
  IdatChunks chunks(png);
  int64_t rowsReported = 0;
  const auto progress = [&rowsReported, stride](uint64_t bytesDone) {
    const int64_t rowsDone = int64_t(bytesDone / stride);
    if (rowsReported == rowsDone)
      return AdvanceProgress(rowsDone); // nothing new, but a cancel is seen at once
    while (rowsReported < rowsDone)
      if (!AdvanceProgress(++rowsReported))
        return false;
    return true;
  };
  return segmenteddeflate::Compress(
             9, stride * uint64_t(height), source,
             [&chunks](const uint8_t *data, size_t size) { return chunks.Add(data, size); }, progress) &&
         chunks.Flush();
}

} // namespace

bool WritePng(ByteSink &sink, int slot) {
  if (!ImageExists(slot))
    return false;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning, nullptr,
                                              AllocateForPng, FreeForPng);
  if (!png)
    return false;
  png_infop info = png_create_info_struct(png);
  const bool written =
      info && WriteHeader(png, info, &sink, slot) && WriteImageData(png, slot) && WriteChunk(png, "IEND", nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return written;
}
