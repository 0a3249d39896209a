#include "platform/imagelib.h"

#include "platform/allocation.h"
#include "platform/colour.h"
#include "platform/pixelmemory.h"

#include <QImage>
#include <algorithm>
#include <bit>
#include <sys/mman.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <cstring>
#include <unistd.h>
#include <system_error>
#include <thread>
#include <unordered_map>

static std::unordered_map<int, std::shared_ptr<QImage>> images; // slot number -> image

static QImage *Find(int slot) {
  auto it = images.find(slot);
  return it == images.end() ? nullptr : it->second.get();
}

static int BytesPerPixel(const QImage &image) { return image.format() == QImage::Format_RGBA8888 ? 4 : 3; }

static void FillRows(QImage &image, int32_t colour) {
  const int bpp = BytesPerPixel(image);
  const uint8_t pixel[4] = {uint8_t(RedOf(colour)), uint8_t(GreenOf(colour)), uint8_t(BlueOf(colour)), 255};
  uint8_t *first = image.bits(); // a new picture, shared with nothing: never copied here
  for (int x = 0; x < image.width(); ++x)
    std::memcpy(first + x * bpp, pixel, bpp);
  const size_t rowBytes = size_t(image.width()) * bpp;
  for (int y = 1; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), first, rowBytes);
}

// Asks the system to back a large new picture with large pages where it can: the first
// write to each 2 MiB then costs one fault instead of 512. Nothing has touched the
// memory yet, so this is the moment to ask.
static void PreferLargePages(QImage &image) { PreferLargePages(image.bits(), size_t(image.sizeInBytes())); }

bool CreateUnfilledImage(int slot, int width, int height, int depth) {
  FreeImage(slot);
  if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide || (depth != 24 && depth != 32))
    return false;
  if (!MayAllocate())
    return false;
  auto image = std::make_shared<QImage>(width, height, depth == 32 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  if (image->isNull())
    return false;
  PreferLargePages(*image);
  images[slot] = std::move(image);
  return true;
}

bool CreateImage(int slot, int width, int height, int depth, int32_t fillColour) {
  if (!CreateUnfilledImage(slot, width, height, depth))
    return false;
  FillRows(*Find(slot), fillColour);
  return true;
}

bool CopyImage(int target, int source) {
  QImage *from = Find(source);
  if (!from)
    return false;
  if (target == source)
    return true;
  if (!MayAllocate()) {
    FreeImage(target);
    return false;
  }
  auto copy = std::make_shared<QImage>(from->copy());
  FreeImage(target);
  if (copy->isNull())
    return false;
  images[target] = std::move(copy);
  return true;
}

bool GrabImage(int target, int source, int x, int y, int width, int height) {
  QImage *from = Find(source);
  if (!from || target == source)
    return false;
  const int bpp = BytesPerPixel(*from);
  if (!CreateImage(target, width, height, bpp * 8, 0))
    return false;
  // Every channel of the part that lies on source, alpha included; the rest stays black.
  QImage *to = Find(target);
  const int left = std::max(0, x), right = std::min(from->width(), x + width);
  const int top = std::max(0, y), bottom = std::min(from->height(), y + height);
  const QImage &constFrom = *from;
  for (int row = top; row < bottom && left < right; ++row)
    std::memcpy(to->scanLine(row - y) + (left - x) * bpp, constFrom.constScanLine(row) + left * bpp,
                size_t(right - left) * bpp);
  return true;
}

void CopyColours(uint8_t *dst, int dstBpp, const uint8_t *src, int srcBpp, int n) {
  if (dstBpp == 3 && srcBpp == 3) {
    std::memcpy(dst, src, size_t(n) * 3);
  } else if (dstBpp == 4 && srcBpp == 4) {
    for (int i = 0; i < n; ++i) {
      uint32_t d, s;
      std::memcpy(&d, dst + 4 * size_t(i), 4);
      std::memcpy(&s, src + 4 * size_t(i), 4);
      const uint32_t alphaMask = 0xFF000000u; // byte 3 of each pixel, read little-endian
      d = (d & alphaMask) | (s & ~alphaMask);
      std::memcpy(dst + 4 * size_t(i), &d, 4);
    }
  } else {
    for (int i = 0; i < n; ++i)
      std::memcpy(dst + size_t(i) * dstBpp, src + size_t(i) * srcBpp, 3);
  }
}

void DrawImage(int target, int source, int x, int y) {
  QImage *to = Find(target);
  QImage *from = Find(source);
  if (!to || !from || to == from)
    return;
  const int left = std::max(0, x), right = std::min(to->width(), x + from->width());
  const int top = std::max(0, y), bottom = std::min(to->height(), y + from->height());
  if (left >= right || top >= bottom)
    return;
  const int dstBpp = BytesPerPixel(*to), srcBpp = BytesPerPixel(*from);
  const QImage &constFrom = *from;
  for (int row = top; row < bottom; ++row)
    CopyColours(to->scanLine(row) + left * dstBpp, dstBpp, constFrom.constScanLine(row - y) + (left - x) * srcBpp,
                srcBpp, right - left);
}

void DrawBox(int target, int x, int y, int width, int height, int32_t colour) {
  QImage *to = Find(target);
  if (!to)
    return;
  const int left = std::max(0, x), right = std::min(to->width(), x + width);
  const int top = std::max(0, y), bottom = std::min(to->height(), y + height);
  const uint8_t pixel[3] = {uint8_t(RedOf(colour)), uint8_t(GreenOf(colour)), uint8_t(BlueOf(colour))};
  const int bpp = BytesPerPixel(*to);
  for (int row = top; row < bottom; ++row) {
    uint8_t *line = to->scanLine(row);
    for (int col = left; col < right; ++col)
      std::memcpy(line + col * bpp, pixel, 3);
  }
}

void MoveImage(int target, int source) {
  if (target == source)
    return;
  auto it = images.find(source);
  if (it == images.end()) {
    FreeImage(target);
    return;
  }
  std::shared_ptr<QImage> image = std::move(it->second);
  images.erase(it);
  images[target] = std::move(image);
}


// Gives the whole pages between begin and end back to the system, at once (advice
// MADV_DONTNEED) or whenever it needs memory (MADV_FREE, where the system has it); reading
// them later gives zeros or what they held, but nothing reads them before writing them.
static void ReleasePages(uchar *begin, uchar *end, int advice = MADV_DONTNEED) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(begin) + page - 1) / page * page, last = uintptr_t(end) / page * page;
  if (last <= first || last - first < (uintptr_t(1) << 20)) // not worth a call for a small picture
    return;
  if (madvise(reinterpret_cast<void *>(first), last - first, advice) != 0 && advice != MADV_DONTNEED)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time with SSSE3's byte shuffle: twelve bytes of red, green and blue
// spread to sixteen, alpha set. Each load reads four bytes past the four pixels, so the
// last pixels are left to the caller. Gives how many it did.
__attribute__((target("ssse3"))) static int WidenStartSsse3(uint8_t *target, const uint8_t *source, int count,
                                                            bool readAhead) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  const int last = readAhead ? count - 4 : count - 6; // the last group that may start
  int x = 0;
  for (; x <= last; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 3 * size_t(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(target + 4 * size_t(x)),
                     _mm_or_si128(_mm_shuffle_epi8(pixels, spread), opaque));
  }
  return x;
}

static int WidenStart(uint8_t *target, const uint8_t *source, int count, bool readAhead) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3 ? WidenStartSsse3(target, source, count, readAhead) : 0;
}
#else
static int WidenStart(uint8_t *, const uint8_t *, int, bool) { return 0; }
#endif

static void CopyOpaque(uint8_t *target, const uint8_t *source, int sourceBytesPerPixel, int count, bool readAhead) {
  constexpr uint32_t alpha = 0xFF000000u; // byte 3 of each pixel, read little-endian
  int x = 0;
  if (sourceBytesPerPixel == 4) {
    for (; x < count; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, source + 4 * size_t(x), 4);
      pixel |= alpha;
      std::memcpy(target + 4 * size_t(x), &pixel, 4);
    }
    return;
  }
  x = WidenStart(target, source, count, readAhead);
  for (; x < count; ++x) {
    const uint8_t pixel[4] = {source[3 * size_t(x)], source[3 * size_t(x) + 1], source[3 * size_t(x) + 2], 255};
    std::memcpy(target + 4 * size_t(x), pixel, 4);
  }
}

void CopyOpaque(uint8_t *target, const uint8_t *source, int sourceBytesPerPixel, int count) {
  CopyOpaque(target, source, sourceBytesPerPixel, count, false);
}

#if defined(__x86_64__) || defined(__i386__)
// The bytes of a row go past the caches: a picture-sized result would only push out what
// is still to be read, and each line written over would first be read for nothing.
void StreamRow(uint8_t *target, const uint8_t *source, size_t bytes) {
  const size_t head = std::min(bytes, size_t((16 - uintptr_t(target) % 16) % 16));
  std::memcpy(target, source, head);
  size_t done = head;
  for (; done + 16 <= bytes; done += 16)
    _mm_stream_si128(reinterpret_cast<__m128i *>(target + done),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + done)));
  std::memcpy(target + done, source + done, bytes - done);
}
void EndStreaming() { _mm_sfence(); }
#else
void StreamRow(uint8_t *target, const uint8_t *source, size_t bytes) { std::memcpy(target, source, bytes); }
void EndStreaming() {}
#endif

// Pixel memory of the image library's own, so that a picture can grow and shrink within
// it. Every QImage made over it holds one use; the last to go frees it.
struct PixelBuffer {
  uint8_t *bytes;
  size_t capacity; // the length of its mapping
  int uses;
};

static std::unordered_map<const uchar *, PixelBuffer *> pixelBuffers; // first byte -> its buffer

static void DropUse(void *info) {
  auto *buffer = static_cast<PixelBuffer *>(info);
  if (--buffer->uses > 0)
    return;
  pixelBuffers.erase(buffer->bytes);
  UnmapPixels(buffer->bytes, buffer->capacity);
  delete buffer;
}

// Pixel memory of size bytes, registered as the library's own with no use yet; nullptr
// when the system has no room.
static PixelBuffer *NewPixelBuffer(size_t size) {
  size_t mapped = 0;
  uint8_t *bytes = MapPixels(size, mapped);
  if (!bytes)
    return nullptr;
  auto *buffer = new PixelBuffer{bytes, mapped, 0};
  pixelBuffers[bytes] = buffer;
  return buffer;
}

// A QImage over buffer, holding one use of it.
static QImage OverBuffer(PixelBuffer *buffer, int width, int height, qsizetype stride, QImage::Format format) {
  ++buffer->uses;
  return QImage(buffer->bytes, width, height, stride, format, DropUse, buffer);
}

static QImage::Format FormatOf(int depth) { return depth == 32 ? QImage::Format_RGBA8888 : QImage::Format_RGB888; }

// Gives back the pages of a picture's memory between begin and end, whose bytes have been
// copied elsewhere: taken out of the shared memory when the picture lies there (the decoding
// helper hands pictures over in a memfd, whose pages only go back when removed from it),
// otherwise dropped from the mapping.
static void GiveBackCopiedPages(const uchar *begin, const uchar *end) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(begin) + page - 1) / page * page, last = uintptr_t(end) / page * page;
  if (last <= first)
    return;
  auto *pages = reinterpret_cast<void *>(first);
  if (madvise(pages, last - first, MADV_REMOVE) != 0)
    madvise(pages, last - first, MADV_DONTNEED);
}

// A picture's bytes moved into pixel memory of the library's own, asked for large pages,
// a few MiB at a time, each piece of the picture's old memory given back as soon as it is
// copied: the two never hold more than one picture and a piece between them. nullptr,
// and the picture untouched, when its bytes are shared with another QImage (they cannot
// be given back) or the memory could not be had (the picture then stays where it is; it
// works there, only without large pages and without growing in place).
static PixelBuffer *MoveIntoOwnMemory(const QImage &image) {
  if (!image.isDetached() || image.isNull())
    return nullptr;
  const size_t size = size_t(image.sizeInBytes());
  PixelBuffer *buffer = NewPixelBuffer(size);
  if (!buffer)
    return nullptr;
  uint8_t *bytes = buffer->bytes;
  const uchar *from = image.constBits();
  constexpr size_t piece = size_t(4) << 20;
  auto copyPieces = [&](size_t first, size_t step) {
    for (size_t done = first * piece; done < size; done += step * piece) {
      const size_t bytesNow = std::min(piece, size - done);
      std::memcpy(bytes + done, from + done, bytesNow);
      if (size >= piece)
        GiveBackCopiedPages(from + done, from + done + bytesNow);
    }
  };
  // A large picture is copied on two cores, every other piece each: one core alone does not
  // reach the speed of memory here, as the new pages are cleared and the old ones given back.
  std::thread other;
  if (size >= 16 * piece) {
    try {
      other = std::thread(copyPieces, 1, 2);
    } catch (const std::system_error &) { // no thread: this one copies every piece
    }
  }
  copyPieces(0, other.joinable() ? 2 : 1);
  if (other.joinable())
    other.join();
  return buffer;
}

QImage UnfilledOwnPicture(int width, int height) {
  if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide || !MayAllocate())
    return {};
  const qsizetype stride = qsizetype(RelaidBytesPerLine(width, 24));
  PixelBuffer *buffer = NewPixelBuffer(size_t(stride) * size_t(height));
  if (!buffer)
    return {};
  return OverBuffer(buffer, width, height, stride, QImage::Format_RGB888);
}

void AdoptImage(int slot, QImage &&image) {
  FreeImage(slot);
  if (image.isDetached() && pixelBuffers.contains(image.constBits())) { // in the library's own memory already
    images[slot] = std::make_shared<QImage>(std::move(image));
    return;
  }
  if (PixelBuffer *buffer = MoveIntoOwnMemory(image)) {
    const QImage moved = OverBuffer(buffer, image.width(), image.height(), image.bytesPerLine(), image.format());
    image = QImage(); // its memory goes now, emptied already
    images[slot] = std::make_shared<QImage>(moved);
    return;
  }
  images[slot] = std::make_shared<QImage>(std::move(image));
}

int64_t RelaidBytesPerLine(int width, int depth) { return (int64_t(width) * (depth / 8) + 3) / 4 * 4; }

// Grows buffer to hold size bytes; its old bytes stay. The mapping grows where it lies
// or moves whole with its large pages, nothing is copied; pictures keep their room when
// they shrink, so growing again comes here only to find it has room.
static bool Grow(PixelBuffer *buffer, size_t size) {
  if (buffer->capacity >= size)
    return true;
  if (!MayAllocate())
    return false;
  uint8_t *bytes = GrowPixels(buffer->bytes, buffer->capacity, size);
  if (!bytes)
    return false;
  pixelBuffers.erase(buffer->bytes);
  pixelBuffers[bytes] = buffer;
  buffer->bytes = bytes;
  return true;
}

bool BeginRelaying(int slot, int width, int height, int depth, bool inPlaceSafe, Relaying &relaying) {
  QImage *image = Find(slot);
  if (!image || width < 1 || height < 1 || width > maxImageSide || height > maxImageSide)
    return false;
  const QImage &old = *image;
  const int64_t stride = RelaidBytesPerLine(width, depth);
  const size_t size = size_t(stride) * size_t(height);
  relaying = Relaying{old.constBits(), old.bytesPerLine(), nullptr, stride, false, nullptr};
  const auto own = pixelBuffers.find(old.constBits());
  if (inPlaceSafe && own != pixelBuffers.end() && old.isDetached()) {
    PixelBuffer *buffer = own->second;
    if (!Grow(buffer, std::max(size, size_t(old.sizeInBytes()))))
      return false;
    // The slot's image follows the memory at once, should it have moved.
    *image = OverBuffer(buffer, old.width(), old.height(), old.bytesPerLine(), old.format());
    relaying = Relaying{buffer->bytes, old.bytesPerLine(), buffer->bytes, stride, true, buffer};
    return true;
  }
  PixelBuffer *buffer = MayAllocate() ? NewPixelBuffer(size) : nullptr;
  if (!buffer)
    return false;
  relaying.target = buffer->bytes;
  relaying.buffer = buffer;
  return true;
}

void ReleaseRelaidRows(int slot, Relaying &relaying, int row) {
  QImage *image = Find(slot);
  if (relaying.inPlace || !image || !image->isDetached() || image->constBits() != relaying.source)
    return; // a copy of the picture elsewhere still reads these rows
  const int64_t end = row * relaying.sourceStride;
  if (end - relaying.released < (int64_t(1) << 20))
    return; // a call for every megabyte, not for every row: the peak stays within a megabyte or two
  auto *source = const_cast<uchar *>(relaying.source);
  ReleasePages(source + relaying.released, source + end);
  relaying.released = end;
}

void EndRelaying(int slot, const Relaying &relaying, int width, int height, int depth) {
  EndStreaming(); // every streamed row is in memory before anyone reads the picture
  auto *buffer = static_cast<PixelBuffer *>(relaying.buffer);
  const size_t size = size_t(relaying.targetStride) * size_t(height);
  // A picture that shrank keeps its room, so that growing again (Remove Grid, then Add
  // Grid) needs no new memory and no move. The pages it no longer uses go back whenever
  // the system needs memory, and count as available until then: growing again before
  // that writes into them as they are, where fresh pages would each be cleared first
  // (a quarter of Add Grid's time on a picture in its own memory).
  if (relaying.inPlace && buffer->capacity > size)
    ReleasePages(buffer->bytes + size, buffer->bytes + buffer->capacity, MADV_FREE);
  *Find(slot) = OverBuffer(buffer, width, height, relaying.targetStride, FormatOf(depth));
}

void FreeImage(int slot) { images.erase(slot); }

void FreeAllImages() { images.clear(); }

bool ImageExists(int slot) { return Find(slot) != nullptr; }

int ImageWidth(int slot) {
  QImage *image = Find(slot);
  return image ? image->width() : 0;
}

int ImageHeight(int slot) {
  QImage *image = Find(slot);
  return image ? image->height() : 0;
}

int ImageDepth(int slot) {
  QImage *image = Find(slot);
  return image ? BytesPerPixel(*image) * 8 : 0;
}

uint8_t *ImageRow(int slot, int y) { return Find(slot)->scanLine(y); }

const uint8_t *ImageRowConst(int slot, int y) { return static_cast<const QImage *>(Find(slot))->constScanLine(y); }

int64_t ImageBytesPerLine(int slot) { return Find(slot)->bytesPerLine(); }

int AllocateImageNumber() {
  int number = firstFreeImageNumber;
  while (images.count(number))
    ++number;
  return number;
}

std::shared_ptr<const QImage> ImageHandle(int slot) {
  auto it = images.find(slot);
  return it == images.end() ? nullptr : it->second;
}
