#include "image/filewalk.h"

#include <QFile>
#include <algorithm>
#include <cstring>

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

qint64 JpegCodedDataEnd(ByteWindow &bytes, qint64 at) {
  for (;; ++at) {
    at = bytes.Find(at, 0xFF);
    if (at < 0)
      return -1;
    const int next = bytes.At(at + 1);
    if (next < 0)
      return -1;
    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
      return at;
  }
}
