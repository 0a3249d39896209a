// The helper's one way into a picture file: the bytes at any position through a buffer of
// bounded size, the format the first bytes show, and one walk through a GIF's blocks or a
// JPEG's markers whose findings both checks before decoding judge (is the file whole, can
// its data hold the picture it claims). The decoders read the same buffer front to back
// through a FileInput.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>

class ByteWindow {
public:
  // Bytes that are in memory already; nothing is copied.
  explicit ByteWindow(QByteArrayView bytes);
  // The open file at fd, read in chunks of chunkBytes at most, seeking where the walk
  // jumps; its length is taken now. The reads move the descriptor's position, which the
  // program watches as the progress of an open. A file cut shorter while it is being read
  // ends where the reads stop giving bytes.
  explicit ByteWindow(int fd);

  // The length of the bytes or of the file when the window was made.
  qint64 Size() const { return size; }
  // True once a read of the file failed (not merely ended).
  bool Failed() const { return failed; }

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

  int fd = -1;
  QByteArray chunk;      // the last chunk read from the file
  QByteArrayView loaded; // the bytes at hand: all of them, or chunk
  qint64 start = 0;      // position of loaded[0]
  qint64 size = 0;
  bool failed = false;
};

// The bytes of a window read front to back, for the decoders.
class FileInput {
public:
  FileInput() = default;
  explicit FileInput(ByteWindow &window) : window(&window) {}
  // Up to size bytes; fewer only where the file ends (Ended() is then true) or fails.
  size_t Read(void *to, size_t size);
  void Skip(qint64 count) { at += count; }
  // Starts again at the first byte.
  void Rewind() {
    at = 0;
    ended = false;
  }
  // True once a read asked for bytes beyond the end of the file.
  bool Ended() const { return ended; }
  bool Failed() const { return window && window->Failed(); }

private:
  ByteWindow *window = nullptr;
  qint64 at = 0;
  bool ended = false;
};

// Runs check over bytes already in memory.
bool CheckBytes(QByteArrayView bytes, bool (*check)(ByteWindow &));

// Runs check over the regular file at path through a window of bounded size; false when
// the file cannot be opened.
bool CheckFileAtPath(const QString &path, bool (*check)(ByteWindow &));

// The formats the helper reads, by the file's first bytes, never by its name.
enum class FileFormat { Bmp, Gif, Jpeg, Png, Other };
FileFormat SniffFormat(ByteWindow &bytes);

// What one walk through a GIF's blocks finds.
struct GifWalk {
  bool reachesTrailer = false; // every block was there, up to the trailer
  bool endsBetweenBlocks = false; // the bytes end where the next block would start
  bool hasFrame = false;       // an image descriptor was met; the rest is about the first
  int64_t framePixels = 0;     // width x height the first frame's descriptor gives
  int codeBits = 0;            // the width of its first LZW code: its minimum code size + 1, 1..12
  qint64 frameDataBytes = 0;   // the bytes of its LZW data that are there
};
GifWalk WalkGif(ByteWindow &bytes);

// What one walk through a JPEG's markers finds, from the start of image on.
struct JpegWalk {
  int frameMarker = 0;     // the first start-of-frame marker's code; 0 while none was met
  qint64 frameAt = -1;     // where that frame header's fields start (after its length)
  int64_t codedBytes = 0;  // bytes of entropy-coded data over all scans, as far as they go
};
JpegWalk WalkJpeg(ByteWindow &bytes);
