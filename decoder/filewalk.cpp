#include "decoder/filewalk.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

ByteWindow::ByteWindow(QByteArrayView bytes) : loaded(bytes), size(bytes.size()) {}

ByteWindow::ByteWindow(int fd) : fd(fd) {
  struct stat status {};
  if (fstat(fd, &status) == 0)
    size = status.st_size;
  else
    failed = true;
}

bool ByteWindow::Load(qint64 at) {
  if (fd < 0 || at < 0 || at >= size)
    return false;
  // Reads, not a memory map: a file that another process shrinks meanwhile gives short
  // reads here, where through a map the first page beyond its new end would kill us.
  loaded = QByteArrayView();
  if (lseek(fd, off_t(at), SEEK_SET) != off_t(at)) {
    failed = true;
    return false;
  }
  chunk.resize(qsizetype(std::min<qint64>(chunkBytes, size - at)));
  ssize_t got;
  while ((got = read(fd, chunk.data(), size_t(chunk.size()))) < 0 && errno == EINTR) {
  }
  if (got < 0)
    failed = true;
  if (got <= 0)
    return false;
  start = at;
  loaded = QByteArrayView(chunk).first(qsizetype(got));
  return true;
}

size_t FileInput::Read(void *to, size_t size) {
  size_t given = 0;
  while (given < size) {
    const QByteArrayView span = window ? window->From(at) : QByteArrayView();
    if (span.isEmpty()) {
      ended = true;
      break;
    }
    const size_t step = std::min(size - given, size_t(span.size()));
    std::memcpy(static_cast<uint8_t *>(to) + given, span.data(), step);
    at += qint64(step);
    given += step;
  }
  return given;
}

bool CheckBytes(QByteArrayView bytes, bool (*check)(ByteWindow &)) {
  ByteWindow window(bytes);
  return check(window);
}

bool CheckFileAtPath(const QString &path, bool (*check)(ByteWindow &)) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ByteWindow window(fd); // reads bounded chunks: a file of any size costs the same memory
  const bool passed = !window.Failed() && check(window);
  close(fd);
  return passed;
}

qint64 ByteWindow::Find(qint64 from, uint8_t value) {
  for (qint64 at = from; At(at) >= 0;) {
    const qsizetype offset = qsizetype(at - start);
    const void *found = std::memchr(loaded.data() + offset, value, size_t(loaded.size() - offset));
    if (found != nullptr)
      return start + (static_cast<const char *>(found) - loaded.data());
    at = start + loaded.size();
  }
  return -1;
}

bool ByteWindow::StartsWith(QByteArrayView magic) {
  for (qsizetype i = 0; i < magic.size(); ++i)
    if (At(i) != uint8_t(magic[i]))
      return false;
  return true;
}

FileFormat SniffFormat(ByteWindow &bytes) {
  if (bytes.StartsWith("BM"))
    return FileFormat::Bmp;
  if (bytes.StartsWith("GIF87a") || bytes.StartsWith("GIF89a"))
    return FileFormat::Gif;
  if (bytes.StartsWith("\xFF\xD8\xFF"))
    return FileFormat::Jpeg;
  if (bytes.StartsWith("\x89PNG\r\n\x1A\n"))
    return FileFormat::Png;
  return FileFormat::Other;
}

namespace {

// Bytes of the colour table that a GIF screen descriptor's or image descriptor's flags announce.
qint64 GifTableBytes(int flags) { return (flags & 0x80) ? qint64(3) << ((flags & 7) + 1) : 0; }

// Skips the chain of GIF sub-blocks at `at`, ended by an empty one, adding their data
// bytes to dataBytes when given. Leaves at after the terminator; false when the bytes end first.
bool SkipGifSubBlocks(ByteWindow &bytes, qint64 &at, qint64 *dataBytes) {
  for (;;) {
    const int size = bytes.At(at++);
    if (size <= 0)
      return size == 0;
    at += size;
    if (dataBytes != nullptr)
      *dataBytes += size;
  }
}

// Start-of-frame markers: C0..CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JPEG markers without a length that may stand between segments: TEM and the restarts
// (0x00 is the stuffed data byte, met here only in broken files). End of image is the other.
bool JpegMarkerStandsAlone(int marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Finds the next marker at or after `at`, skipping stray bytes before it (as decoders do)
// and its fill bytes, and sets marker to its code. Gives the position after the code,
// where a segment's length starts; -1 when the bytes end first.
qint64 NextJpegMarker(ByteWindow &bytes, qint64 at, int &marker) {
  at = bytes.Find(at, 0xFF);
  if (at < 0)
    return -1;
  do
    marker = bytes.At(++at);
  while (marker == 0xFF);
  return marker < 0 ? -1 : at + 1;
}

// A byte after 0xFF in coded data that makes the pair part of the data: a stuffed data
// byte (FF 00) or a restart marker (FF D0..D7).
bool WithinCodedData(uint8_t next) { return next == 0x00 || (next & 0xF8) == 0xD0; }

// The first 0xFF in [from, end) that starts a marker, its next byte being no part of
// coded data; an 0xFF that is the last byte counts too (its next byte is not at hand).
// end when there is none. Coded data holds an 0xFF every few dozen bytes, too many to
// stop at each: sixteen bytes and the bytes after them are judged at once.
const char *CodedDataStop(const char *from, const char *end) {
#ifdef __SSE2__
  const __m128i ff = _mm_set1_epi8(char(0xFF)), zero = _mm_setzero_si128();
  const __m128i highBits = _mm_set1_epi8(char(0xF8)), restart = _mm_set1_epi8(char(0xD0));
  for (; end - from > 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 1));
    const __m128i inData =
        _mm_or_si128(_mm_cmpeq_epi8(next, zero), _mm_cmpeq_epi8(_mm_and_si128(next, highBits), restart));
    const int stops = _mm_movemask_epi8(_mm_andnot_si128(inData, _mm_cmpeq_epi8(bytes, ff)));
    if (stops != 0)
      return from + std::countr_zero(unsigned(stops));
  }
#endif
  for (; from < end; ++from)
    if (uint8_t(*from) == 0xFF && (from + 1 == end || !WithinCodedData(uint8_t(from[1]))))
      return from;
  return end;
}

// Where the entropy-coded data that starts at `at` (after a scan header) ends: the 0xFF of
// the first marker that is neither a stuffed data byte (FF 00) nor a restart (FF D0..D7).
// -1 when the bytes end first.
qint64 JpegCodedDataEnd(ByteWindow &bytes, qint64 at) {
  for (;;) {
    const QByteArrayView span = bytes.From(at);
    if (span.isEmpty())
      return -1;
    const char *const first = span.data(), *const end = first + span.size();
    const char *const stop = CodedDataStop(first, end);
    if (stop == end) {
      at += span.size();
      continue;
    }
    const qint64 marker = at + (stop - first);
    if (stop + 1 < end)
      return marker;
    const int next = bytes.At(marker + 1); // the pair is split between two reads
    if (next < 0)
      return -1;
    if (!WithinCodedData(uint8_t(next)))
      return marker;
    at = marker + 2;
  }
}

} // namespace

// Walks the blocks, skipping every sub-block by its length, up to the trailer; stops where
// the bytes end or something that is no block stands.
GifWalk WalkGif(ByteWindow &bytes) {
  GifWalk walk;
  constexpr qint64 screenEnd = 13; // signature, version, logical screen descriptor
  if (bytes.Size() < screenEnd)
    return walk;
  qint64 at = screenEnd + GifTableBytes(bytes.At(10));
  for (;;) {
    const int introducer = bytes.At(at++);
    if (introducer < 0) {
      walk.endsBetweenBlocks = true;
      return walk;
    }
    if (introducer == 0x3B) {
      walk.reachesTrailer = true;
      return walk;
    }
    if (introducer == 0x21) { // extension: label, then sub-blocks
      ++at;
      if (!SkipGifSubBlocks(bytes, at, nullptr))
        return walk;
      continue;
    }
    if (introducer != 0x2C)
      return walk;
    // An image: descriptor, local colour table, minimum code size, then the data.
    const bool first = !walk.hasFrame;
    const int flags = bytes.At(at + 8);
    if (first) {
      walk.hasFrame = true;
      walk.framePixels = int64_t(bytes.Le16(at + 4)) * bytes.Le16(at + 6);
    }
    at += 9 + GifTableBytes(std::max(flags, 0));
    const int codeSize = bytes.At(at++);
    if (first)
      walk.codeBits = std::clamp(codeSize + 1, 1, 12);
    const bool skipped = SkipGifSubBlocks(bytes, at, first ? &walk.frameDataBytes : nullptr);
    if (flags < 0 || !skipped)
      return walk;
  }
}

// Walks the markers after the start of image, skipping every segment by its length and
// every scan's coded data up to the next marker; stops at the end of image or where the
// bytes end.
JpegWalk WalkJpeg(ByteWindow &bytes) {
  JpegWalk walk;
  for (qint64 at = 2;;) {
    int marker = 0;
    at = NextJpegMarker(bytes, at, marker);
    if (at < 0)
      return walk;
    if (marker == 0xD9)
      return walk;
    if (JpegMarkerStandsAlone(marker))
      continue;
    if (bytes.At(at + 1) < 0)
      return walk; // the length is not there
    if (IsStartOfFrame(marker) && walk.frameMarker == 0) {
      walk.frameMarker = marker;
      walk.frameAt = at + 2;
    }
    at += bytes.Be16(at);
    if (marker == 0xDA) {
      const qint64 end = JpegCodedDataEnd(bytes, at);
      walk.codedBytes += std::max<int64_t>(0, (end < 0 ? bytes.Size() : end) - at);
      if (end < 0)
        return walk;
      at = end;
    }
  }
}
