#include "image/filewalk.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

ByteWindow::ByteWindow(QByteArrayView bytes) : loaded(bytes), size(bytes.size()) {}

ByteWindow::ByteWindow(QFile &file) : file(&file), size(file.size()) {}

bool ByteWindow::Load(qint64 at) {
  if (file == nullptr || at < 0 || at >= size)
    return false;
  // Reads, not a memory map: a file that another process shrinks meanwhile gives short
  // reads here, where through a map the first page beyond its new end would kill us.
  loaded = QByteArrayView();
  if (!file->seek(at))
    return false;
  chunk.resize(qsizetype(std::min<qint64>(chunkBytes, size - at)));
  const qint64 got = file->read(chunk.data(), chunk.size());
  if (got <= 0)
    return false;
  start = at;
  loaded = QByteArrayView(chunk).first(qsizetype(got));
  return true;
}

bool CheckFileAtPath(const QString &path, bool (*check)(ByteWindow &)) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  ByteWindow window(file); // reads bounded chunks: a file of any size costs the same memory
  return check(window);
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

qint64 NextJpegMarker(ByteWindow &bytes, qint64 at, int &marker) {
  at = bytes.Find(at, 0xFF);
  if (at < 0)
    return -1;
  do
    marker = bytes.At(++at);
  while (marker == 0xFF);
  return marker < 0 ? -1 : at + 1;
}

namespace {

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

} // namespace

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
