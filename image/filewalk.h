// Walking the structure of a picture file before its reader is let near it: the bytes at
// any position through a buffer of bounded size, and the pieces of GIF and JPEG syntax
// that the checks before decoding share.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>

class QFile;

class ByteWindow {
public:
  // Bytes that are in memory already; nothing is copied.
  explicit ByteWindow(QByteArrayView bytes);
  // An open file, read in chunks of chunkBytes at most, seeking where the walk jumps.
  // A file cut shorter while it is being read ends where the reads stop giving bytes.
  explicit ByteWindow(QFile &file);

  // The length of the bytes or of the file when the window was made.
  qint64 Size() const { return size; }

  // The byte at position at, or -1 outside the bytes (or where the file gave none).
  int At(qint64 at) {
    if (at >= start && at - start < loaded.size())
      return uint8_t(loaded[at - start]);
    return Load(at) ? uint8_t(loaded[0]) : -1;
  }

  // The first position from `from` on that holds value, or -1 when none does.
  qint64 Find(qint64 from, uint8_t value);

  // The bytes from position at to the end of those at hand (at least one when at lies
  // inside the bytes; none otherwise). They stay valid until the next call that reads.
  QByteArrayView From(qint64 at) { return At(at) < 0 ? QByteArrayView() : loaded.sliced(at - start); }

  // True when the bytes begin with magic.
  bool StartsWith(QByteArrayView magic);

  // Little- and big-endian fields; bytes beyond the end (of a file cut while it is
  // read) count as 0.
  uint32_t Le16(qint64 at) { return Byte(at) | Byte(at + 1) << 8; }
  uint32_t Le32(qint64 at) { return Le16(at) | Le16(at + 2) << 16; }
  uint32_t Be16(qint64 at) { return Byte(at) << 8 | Byte(at + 1); }

  static constexpr qsizetype chunkBytes = 64 * 1024;

private:
  uint32_t Byte(qint64 at) { return uint32_t(std::max(At(at), 0)); }
  // Makes the window start at `at`; false when no byte could be read there.
  bool Load(qint64 at);

  QFile *file = nullptr;
  QByteArray chunk;      // the last chunk read from the file
  QByteArrayView loaded; // the bytes at hand: all of them, or chunk
  qint64 start = 0;      // position of loaded[0]
  qint64 size = 0;
};

// Runs check over the regular file at path through a window of bounded size; false when
// the file cannot be opened.
bool CheckFileAtPath(const QString &path, bool (*check)(ByteWindow &));

// Bytes of the colour table that a GIF screen descriptor's or image descriptor's flags announce.
inline qint64 GifTableBytes(int flags) { return (flags & 0x80) ? qint64(3) << ((flags & 7) + 1) : 0; }

// Skips the chain of GIF sub-blocks at `at`, ended by an empty one, adding their data
// bytes to dataBytes when given. Leaves at after the terminator; false when the bytes end first.
bool SkipGifSubBlocks(ByteWindow &bytes, qint64 &at, qint64 *dataBytes = nullptr);

// JPEG markers without a length that may stand between segments: TEM and the restarts
// (0x00 is the stuffed data byte, met here only in broken files). End of image is the other.
inline bool JpegMarkerStandsAlone(int marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Finds the next marker at or after `at`, skipping stray bytes before it (as decoders do)
// and its fill bytes, and sets marker to its code. Gives the position after the code,
// where a segment's length starts; -1 when the bytes end first.
qint64 NextJpegMarker(ByteWindow &bytes, qint64 at, int &marker);

// Where the entropy-coded data that starts at `at` (after a scan header) ends: the 0xFF of
// the first marker that is neither a stuffed data byte (FF 00) nor a restart (FF D0..D7).
// -1 when the bytes end first.
qint64 JpegCodedDataEnd(ByteWindow &bytes, qint64 at);
