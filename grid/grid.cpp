#include "grid/grid.h"

#include "app/state.h"
#include "platform/allocation.h"
#include "platform/colour.h"
#include "platform/imagelib.h"
#include "platform/pixelmemory.h"
#include "platform/progress.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The constants that tell the grid operations apart.
struct Relayout {
  int tile;        // T: edge of a tile without grid
  int sourcePitch; // S: distance of tile origins before the operation
  int targetPitch; // D: distance of tile origins after it
};

constexpr Relayout addGrid8{8, 8, 9};
constexpr Relayout addGrid16{16, 16, 17};
constexpr Relayout removeGrid8{8, 9, 8};
constexpr Relayout removeGrid16{16, 17, 16};

// One pixel of grid colour as a 32-bit row holds it.
uint32_t GridPixel() {
  const uint8_t bytes[4] = {uint8_t(RedOf(gridColor)), uint8_t(GreenOf(gridColor)), uint8_t(BlueOf(gridColor)), 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, 4);
  return pixel;
}

// What the result of a relaying looks like: its size and depth, and where the pixels
// beyond its whole tiles come from.
struct Result {
  int width = 0, height = 0, depth = 32;
  int wholeWidth = 0, wholeHeight = 0; // the part made of whole cells
  // The pixels right of the whole cells in each of their rows, then the rows below them,
  // at the result's depth; nullptr when the result is whole cells only.
  const uint8_t *edge = nullptr;
  bool opaque = true; // 32-bit results get alpha 255; otherwise the colours are copied as they are
};

// The picture row that row y of the result comes from, or -1 for a row of grid or of the edge.
int SourceRow(const Relayout &layout, const Result &result, int y) {
  if (y >= result.wholeHeight)
    return -1;
  const int offset = y % layout.targetPitch;
  return offset < layout.tile ? y / layout.targetPitch * layout.sourcePitch + offset : -1;
}

// Where the rows of the result can be written over the picture's own, a picture row
// copied aside first when its own result row lies over it: front to back when no result
// row reaches a picture row still to be read, back to front when none reaches below a
// picture row still to be read.
enum class Order { FrontToBack, BackToFront, Neither };

Order SafeOrder(const Relayout &layout, const Result &result, int64_t sourceStride, int64_t sourceRowBytes,
                int64_t targetStride) {
  bool frontToBack = true, backToFront = true;
  int64_t nextNeeded = INT64_MAX; // start of the first picture row read after row y
  for (int y = result.height - 1; y >= 0; --y) {
    frontToBack = frontToBack && y * targetStride + targetStride <= nextNeeded;
    if (const int row = SourceRow(layout, result, y); row >= 0)
      nextNeeded = row * sourceStride;
  }
  int64_t lastNeededEnd = 0; // end of the last picture row read after row y going back
  for (int y = 0; y < result.height; ++y) {
    backToFront = backToFront && y * targetStride >= lastNeededEnd;
    if (const int row = SourceRow(layout, result, y); row >= 0)
      lastNeededEnd = row * sourceStride + sourceRowBytes;
  }
  return frontToBack ? Order::FrontToBack : backToFront ? Order::BackToFront : Order::Neither;
}

// Memory of the result given its pages some megabytes ahead of the rows being written,
// in the order they are written: see PreparePixels.
class PagesAhead {
public:
  PagesAhead(uint8_t *begin, uint8_t *end, bool backwards)
      : begin(begin), end(end), backwards(backwards), prepared(backwards ? end : begin) {}

  // The row between rowBegin and rowEnd is written next.
  void Before(uint8_t *rowBegin, uint8_t *rowEnd) {
    if (backwards && rowBegin < prepared + aheadBytes && prepared > begin) {
      uint8_t *from = size_t(rowBegin - begin) > aheadBytes + stepBytes ? rowBegin - aheadBytes - stepBytes : begin;
      PreparePixels(from, prepared);
      prepared = from;
    } else if (!backwards && rowEnd + aheadBytes > prepared && prepared < end) {
      uint8_t *to = size_t(end - rowEnd) > aheadBytes + stepBytes ? rowEnd + aheadBytes + stepBytes : end;
      PreparePixels(prepared, to);
      prepared = to;
    }
  }

private:
  static constexpr size_t aheadBytes = size_t(16) << 20, stepBytes = size_t(8) << 20;
  uint8_t *begin, *end;
  bool backwards;
  uint8_t *prepared; // the pages from here to the far end of the rows written so far have their memory
};

// Tiles laid into the small buffer at a time before they are written out: about a
// kilobyte of picture, so that the buffer stays in the first-level cache, yet enough
// tiles that each call of a piece layer and each write of the buffer do much work.
constexpr int TilesAtATime(int tile) { return 256 / tile; }

// How far ahead of the tiles being laid their picture row is asked for, into the first-level
// cache: the processor's own read-ahead alone leaves each row waiting on memory, and
// asking past the second-level cache only (or half as far ahead) measured slower.
constexpr size_t readAheadBytes = 4096;
constexpr size_t lineBytes = 64;

// Writes the rows of the result past the caches (a picture-sized result would only push
// out what is still to be read, and each line written over would first be read for
// nothing), a whole 64-byte line at a time. Bytes gather in a small buffer, and only the
// target's whole lines go out as streaming stores; the partial lines at both ends of a
// row, which it shares with the rows beside it, get ordinary stores. A line given both
// kinds of store is written back and fetched again, which costs the row twice its time:
// the image library's StreamRow aligns to 16 bytes only, hence these lines of its own.
class RowWriter {
public:
  // buffer holds room plus a line carried over and 16 bytes of slack, on a line boundary.
  RowWriter(uint8_t *buffer, size_t room) : buffer(buffer), room(room) {}

  void Begin(uint8_t *target) {
    line = reinterpret_cast<uint8_t *>(uintptr_t(target) / lineBytes * lineBytes);
    skip = filled = size_t(target - line);
  }
  // Where the next bytes of the row go; up to room of them, then Add.
  uint8_t *Free() const { return buffer + filled; }
  void Add(size_t bytes) {
    filled += bytes;
    const size_t whole = filled / lineBytes * lineBytes;
    if (whole == 0)
      return;
    size_t from = 0;
    if (skip > 0) { // the row's first line, shared with the row before it
      std::memcpy(line + skip, buffer + skip, lineBytes - skip);
      from = lineBytes;
      skip = 0;
    }
    StreamLines(line + from, buffer + from, whole - from);
    line += whole;
    std::memcpy(buffer, buffer + whole, filled - whole);
    filled -= whole;
  }
  void Copy(const uint8_t *source, size_t bytes) {
    for (size_t done = 0; done < bytes;) {
      const size_t now = std::min(room, bytes - done);
      std::memcpy(Free(), source + done, now);
      Add(now);
      done += now;
    }
  }
  void End() {
    if (filled > skip)
      std::memcpy(line + skip, buffer + skip, filled - skip);
  }

private:
  static void StreamLines(uint8_t *target, const uint8_t *source, size_t bytes) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
      return StreamLinesAvx2(target, source, bytes);
    for (size_t done = 0; done < bytes; done += 16)
      _mm_stream_si128(reinterpret_cast<__m128i *>(target + done),
                       _mm_load_si128(reinterpret_cast<const __m128i *>(source + done)));
#else
    std::memcpy(target, source, bytes);
#endif
  }
#if defined(__x86_64__) || defined(__i386__)
  // Half the loads and stores of the sixteen-byte loop, which measured slower on rows
  // that sit in the large cache.
  __attribute__((target("avx2"))) static void StreamLinesAvx2(uint8_t *target, const uint8_t *source, size_t bytes) {
    for (size_t done = 0; done < bytes; done += 32)
      _mm256_stream_si256(reinterpret_cast<__m256i *>(target + done),
                          _mm256_load_si256(reinterpret_cast<const __m256i *>(source + done)));
  }
#endif

  uint8_t *buffer;
  size_t room;
  uint8_t *line = nullptr; // the target's line that buffer[0] goes to
  size_t skip = 0;         // bytes of that line before the row, not to be written
  size_t filled = 0;
};

// The grid's pixels after a tile's pixels in its cell: targetPitch - tile of them.
template <int tile, int targetPitch> void FillGap(uint8_t *cell, uint32_t gridPixel) {
  for (int gap = tile; gap < targetPitch; ++gap)
    std::memcpy(cell + gap * 4, &gridPixel, 4);
}

// `tiles` runs of tile 32-bit pixels, sourcePitch apart, into 32-bit pixels targetPitch
// apart, alpha or-ed in, the gap after each filled with gridPixel. Sixteen bytes at a
// time in registers where the processor has them (the compiler's own loop goes through
// the stack and costs as much as the memory it waits for); LayTiles32Avx2 takes over
// where it has AVX2.
template <int tile, int sourcePitch, int targetPitch>
void LayTiles32(uint8_t *target, const uint8_t *source, int tiles, uint32_t alpha, uint32_t gridPixel) {
#if defined(__x86_64__) || defined(__i386__)
  static_assert(tile * 4 % 16 == 0);
  const __m128i alphas = _mm_set1_epi32(int(alpha));
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 4) {
    for (int offset = 0; offset < tile * 4; offset += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(target + offset),
                       _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + offset)), alphas));
    FillGap<tile, targetPitch>(target, gridPixel);
  }
#else
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 4) {
    uint32_t pixels[tile];
    std::memcpy(pixels, source, sizeof pixels);
    for (uint32_t &pixel : pixels)
      pixel |= alpha;
    std::memcpy(target, pixels, sizeof pixels);
    FillGap<tile, targetPitch>(target, gridPixel);
  }
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// LayTiles32 thirty-two bytes at a time, where the processor has AVX2.
template <int tile, int sourcePitch, int targetPitch>
__attribute__((target("avx2"))) void LayTiles32Avx2(uint8_t *target, const uint8_t *source, int tiles,
                                                     uint32_t alpha, uint32_t gridPixel) {
  static_assert(tile * 4 % 32 == 0);
  const __m256i alphas = _mm256_set1_epi32(int(alpha));
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 4) {
    for (int offset = 0; offset < tile * 4; offset += 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + offset),
                          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + offset)), alphas));
    FillGap<tile, targetPitch>(target, gridPixel);
  }
}

// Four pixels at a time with SSSE3's byte shuffle: sixteen bytes in, the twelve of red,
// green and blue out. Each store writes four bytes past its pixels.
template <int tile, int sourcePitch>
__attribute__((target("ssse3"))) void NarrowTilesSsse3(uint8_t *target, const uint8_t *source, int tiles) {
  const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int col = 0; col < tiles; ++col, source += sourcePitch * 4, target += tile * 3)
    for (int x = 0; x < tile; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(target + 3 * x),
                       _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 4 * x)), narrow));
}
#endif

// `tiles` runs of tile 24-bit pixels, sourcePitch apart, into 32-bit opaque pixels
// targetPitch apart, the gap after each filled with gridPixel. Portable form of
// SpreadTilesAvx2 and SpreadTilesSsse3 below, which take over where the processor has them.
template <int tile, int sourcePitch, int targetPitch>
void SpreadTilesScalar(uint8_t *target, const uint8_t *source, int tiles, uint32_t gridPixel) {
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 3) {
    for (int x = 0; x < tile; ++x) {
      const uint8_t pixel[4] = {source[3 * x], source[3 * x + 1], source[3 * x + 2], 255};
      std::memcpy(target + 4 * x, pixel, 4);
    }
    FillGap<tile, targetPitch>(target, gridPixel);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Where the group of four 24-bit pixels at pixel x of a tile is loaded from: sixteen bytes
// from its first, but for the tile's last group, whose sixteen bytes end where the tile
// ends (four bytes earlier), so that no load reads outside its tile and no pixel is left
// to a scalar loop, not even in a row's last tile.
template <int tile> constexpr int GroupLoadAt(int x) { return x + 4 < tile ? 3 * x : 3 * tile - 16; }

// The byte shuffle that spreads the group loaded at GroupLoadAt(x) into four pixels of
// four bytes (alpha left zero), as sixteen shuffle indices in a lane.
template <int tile> __attribute__((target("ssse3"))) __m128i GroupSpread(int x) {
  const char shift = char(3 * x - GroupLoadAt<tile>(x)); // 0, or 4 for the tile's last group
  return _mm_setr_epi8(char(shift + 0), char(shift + 1), char(shift + 2), -1, char(shift + 3), char(shift + 4),
                       char(shift + 5), -1, char(shift + 6), char(shift + 7), char(shift + 8), -1, char(shift + 9),
                       char(shift + 10), char(shift + 11), -1);
}

// SpreadTilesScalar four pixels at a time with SSSE3's byte shuffle.
template <int tile, int sourcePitch, int targetPitch>
__attribute__((target("ssse3"))) void SpreadTilesSsse3(uint8_t *target, const uint8_t *source, int tiles,
                                                       uint32_t gridPixel) {
  static_assert(tile % 4 == 0 && tile >= 8);
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  __m128i spreads[tile / 4];
  for (int x = 0; x < tile; x += 4)
    spreads[x / 4] = GroupSpread<tile>(x);
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 3) {
    for (int x = 0; x < tile; x += 4) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + GroupLoadAt<tile>(x)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(target + 4 * x),
                       _mm_or_si128(_mm_shuffle_epi8(pixels, spreads[x / 4]), opaque));
    }
    FillGap<tile, targetPitch>(target, gridPixel);
  }
}

// SpreadTilesSsse3 eight pixels at a time where the processor has AVX2: two groups into
// the halves of one register, one shuffle and one store of thirty-two bytes.
template <int tile, int sourcePitch, int targetPitch>
__attribute__((target("avx2"))) void SpreadTilesAvx2(uint8_t *target, const uint8_t *source, int tiles,
                                                     uint32_t gridPixel) {
  static_assert(tile % 8 == 0);
  const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
  __m256i spreads[tile / 8];
  for (int x = 0; x < tile; x += 8)
    spreads[x / 8] = _mm256_setr_m128i(GroupSpread<tile>(x), GroupSpread<tile>(x + 4));
  for (int col = 0; col < tiles; ++col, target += targetPitch * 4, source += sourcePitch * 3) {
    for (int x = 0; x < tile; x += 8) {
      const __m256i pixels =
          _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(source + GroupLoadAt<tile>(x + 4)),
                              reinterpret_cast<const __m128i *>(source + GroupLoadAt<tile>(x)));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(target + 4 * x),
                          _mm256_or_si256(_mm256_shuffle_epi8(pixels, spreads[x / 8]), opaque));
    }
    FillGap<tile, targetPitch>(target, gridPixel);
  }
}
#endif

// `tiles` runs of tile 32-bit pixels, sourcePitch apart, as runs of 24-bit pixels side by
// side. Writes up to four bytes past the last run.
template <int tile, int sourcePitch> void NarrowTiles(uint8_t *target, const uint8_t *source, int tiles) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3)
    return NarrowTilesSsse3<tile, sourcePitch>(target, source, tiles);
#endif
  for (int col = 0; col < tiles; ++col, source += sourcePitch * 4)
    for (int x = 0; x < tile; ++x, target += 3)
      std::memcpy(target, source + x * 4, 4); // the fourth byte is overwritten by the next pixel
}

// One piece of a result row: `tiles` tiles from source into the small buffer `into`.
using LayPiece = void (*)(uint8_t *into, const uint8_t *source, int tiles, uint32_t alpha, uint32_t gridPixel);

template <int tile, int sourcePitch, int targetPitch> LayPiece PieceLayer(int sourceBytes, int targetBytes) {
  if (sourceBytes == 3) {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
      return [](uint8_t *into, const uint8_t *source, int tiles, uint32_t, uint32_t gridPixel) {
        SpreadTilesAvx2<tile, sourcePitch, targetPitch>(into, source, tiles, gridPixel);
      };
    if (__builtin_cpu_supports("ssse3"))
      return [](uint8_t *into, const uint8_t *source, int tiles, uint32_t, uint32_t gridPixel) {
        SpreadTilesSsse3<tile, sourcePitch, targetPitch>(into, source, tiles, gridPixel);
      };
#endif
    return [](uint8_t *into, const uint8_t *source, int tiles, uint32_t, uint32_t gridPixel) {
      SpreadTilesScalar<tile, sourcePitch, targetPitch>(into, source, tiles, gridPixel);
    };
  }
  if (targetBytes == 3)
    return [](uint8_t *into, const uint8_t *source, int tiles, uint32_t, uint32_t) {
      NarrowTiles<tile, sourcePitch>(into, source, tiles);
    };
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2"))
    return LayTiles32Avx2<tile, sourcePitch, targetPitch>;
#endif
  return LayTiles32<tile, sourcePitch, targetPitch>;
}

LayPiece PieceLayerFor(const Relayout &layout, int sourceBytes, int targetBytes) {
  const bool widening = layout.targetPitch > layout.sourcePitch;
  if (layout.tile == 8)
    return widening ? PieceLayer<8, 8, 9>(sourceBytes, targetBytes) : PieceLayer<8, 9, 8>(sourceBytes, targetBytes);
  return widening ? PieceLayer<16, 16, 17>(sourceBytes, targetBytes) : PieceLayer<16, 17, 16>(sourceBytes, targetBytes);
}

// Lays the whole tiles of workImage out again, targetPitch apart, with gridColor in the
// rows and columns between them, and the result's edge after them. Rows and columns
// beyond the last whole tile, and when tiles move closer the row and column at offset T
// of every cell (whatever their colour), are simply not copied. Each row of the result is
// made in one pass over its picture row: its tiles are laid a few at a time into a small
// buffer and streamed into place whole lines at a time (EndRelaying fences the stores). Where it can, the result is written over the picture
// in its own memory (grown first when the result is larger), so no second picture is
// made; every buffer is had before the first pixel moves, so running out of memory
// leaves the picture as it was. No progress is shown when title is empty.
bool Relay(const Relayout &layout, Result result, const QString &title, const QString &text) {
  const int from = layout.sourcePitch, to = layout.targetPitch;
  const int tilesAcross = ImageWidth(workImage) / from;
  const int tilesDown = ImageHeight(workImage) / from;
  if (tilesAcross == 0 || tilesDown == 0)
    return true; // no whole tile: nothing to lay out, the picture stays
  result.wholeWidth = tilesAcross * to;
  result.wholeHeight = tilesDown * to;
  if (result.width == 0) {
    result.width = result.wholeWidth;
    result.height = result.wholeHeight;
  }
  const int width = result.width, height = result.height;
  if (width > maxImageSide || height > maxImageSide)
    return false;
  const int sourceBytes = ImageDepth(workImage) / 8, targetBytes = result.depth / 8;
  const size_t usedBytes = size_t(tilesAcross) * size_t(from) * size_t(sourceBytes); // what a result row reads
  const size_t rowBytes = size_t(width) * size_t(targetBytes);
  const size_t wholeBytes = size_t(result.wholeWidth) * size_t(targetBytes);
  const int tilesAtATime = TilesAtATime(layout.tile);
  const size_t pieceBytes = size_t(tilesAtATime) * size_t(to) * size_t(targetBytes);
  const OwnedBytes<uint8_t> aside = AllocateArray<uint8_t>(usedBytes + 16);
  const OwnedBytes<uint8_t> piece = AllocateArray<uint8_t>(pieceBytes + 3 * lineBytes); // aligned, carry, slack
  const OwnedBytes<uint32_t> gridRow = AllocateArray<uint32_t>(size_t(width));
  if (!aside || !piece || !gridRow)
    return false;
  const int64_t targetStride = RelaidBytesPerLine(width, result.depth);
  const Order order = SafeOrder(layout, result, ImageBytesPerLine(workImage), int64_t(usedBytes), targetStride);
  Relaying relaying;
  if (!BeginRelaying(workImage, width, height, result.depth, order != Order::Neither, relaying))
    return false;
  const uint32_t gridPixel = GridPixel();
  const uint32_t alpha = result.opaque ? 0xFF000000u : 0; // byte 3 of each pixel, read little-endian
  std::fill_n(gridRow.get(), width, gridPixel);
  const LayPiece layPiece = PieceLayerFor(layout, sourceBytes, targetBytes);
  const bool backwards = relaying.inPlace && order == Order::BackToFront;
  const size_t rightBytes = rowBytes - wholeBytes;
  RowWriter writer(reinterpret_cast<uint8_t *>((uintptr_t(piece.get()) + lineBytes - 1) / lineBytes * lineBytes),
                   pieceBytes);
  const size_t pieceSourceBytes = size_t(tilesAtATime) * size_t(from) * size_t(sourceBytes);
  PagesAhead pages(relaying.target, relaying.target + relaying.targetStride * height, backwards);
  const bool progress = !title.isEmpty();
  if (progress)
    BeginProgress(title, text, height, false);
  for (int step = 0; step < height; ++step) {
    const int y = backwards ? height - 1 - step : step;
    uint8_t *target = relaying.target + y * relaying.targetStride;
    const int row = SourceRow(layout, result, y);
    pages.Before(target, target + rowBytes);
    writer.Begin(target);
    if (y >= result.wholeHeight) { // a row of the edge below the whole cells
      const size_t offset = size_t(result.wholeHeight) * rightBytes + size_t(y - result.wholeHeight) * rowBytes;
      writer.Copy(result.edge + offset, rowBytes);
    } else if (row < 0) {
      writer.Copy(reinterpret_cast<const uint8_t *>(gridRow.get()), rowBytes);
    } else {
      const uint8_t *source = relaying.source + row * relaying.sourceStride;
      if (relaying.inPlace && target < source + usedBytes && source < target + rowBytes)
        source = static_cast<const uint8_t *>(std::memcpy(aside.get(), source, usedBytes)); // lies under its result
      const uint8_t *const sourceEnd = source + usedBytes;
      for (int col = 0; col < tilesAcross; col += tilesAtATime) {
        const int tiles = std::min(tilesAtATime, tilesAcross - col);
        const uint8_t *pieceSource = source + size_t(col) * size_t(from) * size_t(sourceBytes);
        const uint8_t *ahead = pieceSource + readAheadBytes;
        for (const uint8_t *line = ahead; line < ahead + pieceSourceBytes && line < sourceEnd; line += lineBytes)
          __builtin_prefetch(line);
        layPiece(writer.Free(), pieceSource, tiles, alpha, gridPixel);
        writer.Add(size_t(tiles) * size_t(to) * size_t(targetBytes));
      }
      if (rightBytes > 0)
        writer.Copy(result.edge + size_t(y) * rightBytes, rightBytes); // no grid rows here
      if (!backwards)
        ReleaseRelaidRows(workImage, relaying, row);
    }
    writer.End();
    if (progress && step % to == to - 1)
      AdvanceProgress(step + 1);
  }
  if (progress)
    EndProgress();
  EndRelaying(workImage, relaying, width, height, result.depth);
  return true;
}

} // namespace

bool AddGrid8() { return Relay(addGrid8, {}, "Add Grid", "Adding the grid…"); }
bool AddGrid16() { return Relay(addGrid16, {}, "Add Grid", "Adding the grid…"); }
bool RemoveGrid8() { return Relay(removeGrid8, {}, "Remove Grid", "Removing the grid…"); }
bool RemoveGrid16() { return Relay(removeGrid16, {}, "Remove Grid", "Removing the grid…"); }

bool RemoveGridInto(int tile, int width, int height, int depth, const uint8_t *edge) {
  Result result;
  result.width = width;
  result.height = height;
  result.depth = depth;
  result.edge = edge;
  result.opaque = false;
  return Relay(tile == 8 ? removeGrid8 : removeGrid16, result, {}, {});
}
