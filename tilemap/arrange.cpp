#include "tilemap/arrange.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/pixelmemory.h"
#include "platform/progress.h"
#include "tilemap/corerounds.h"
#include "tilemap/squareshape.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One flag per tile, 64 to a word: small enough to stay in the cache while the tiles
// are visited in the scattered order of their cycles.
class TileFlags {
public:
  bool Allocate(size_t count) {
    const size_t wordCount = (count + 63) / 64;
    words = AllocateArray<uint64_t>(std::max<size_t>(wordCount, 1));
    if (words) {
      PreferLargePages(words.get(), wordCount * sizeof(uint64_t));
      std::fill_n(words.get(), wordCount, uint64_t(0));
    }
    return bool(words);
  }
  bool Test(size_t index) const { return words[index / 64] >> (index % 64) & 1; }
  void Set(size_t index) { words[index / 64] |= uint64_t(1) << (index % 64); }
  void Clear(size_t count) { std::fill_n(words.get(), (count + 63) / 64, uint64_t(0)); }
  void Prefetch(size_t index) const { __builtin_prefetch(words.get() + index / 64); }
  void Merge(const TileFlags &other, size_t count) {
    for (size_t word = 0; word < (count + 63) / 64; ++word)
      words[word] |= other.words[word];
  }

private:
  OwnedBytes<uint64_t> words;
};

// True when the map's whole-tile cells hold each of 0 .. count - 1 exactly once; flags
// are all clear before and after. Goes through the cells as they lie in memory.
bool MapIsPermutation(size_t count, TileFlags &flags) {
  bool permutation = true;
  for (int col = 0; col < tileCols && permutation; ++col)
    for (int row = 0; row < tileRows && permutation; ++row) {
      const int32_t number = TileCell(col, row);
      permutation = number >= 0 && size_t(number) < count && !flags.Test(size_t(number));
      if (permutation)
        flags.Set(size_t(number));
    }
  flags.Clear(count);
  return permutation;
}

// Stable ranks by counting: the numbers lie in a range no wider than a list of counts
// may be. Turns every number into its rank in place; false when memory ran out.
bool RankByCounting(int32_t *numbers, size_t count, int32_t low, size_t range) {
  const OwnedBytes<uint32_t> next = AllocateArray<uint32_t>(range);
  if (!next)
    return false;
  std::fill_n(next.get(), range, 0u);
  for (size_t index = 0; index < count; ++index)
    ++next[size_t(int64_t(numbers[index]) - low)];
  uint32_t rank = 0;
  for (size_t value = 0; value < range; ++value)
    rank += std::exchange(next[value], rank);
  for (size_t index = 0; index < count; ++index)
    numbers[index] = int32_t(next[size_t(int64_t(numbers[index]) - low)]++);
  return true;
}

// Stable ranks by sorting number and index together, for numbers spread too widely to count.
bool RankBySorting(int32_t *numbers, size_t count) {
  const OwnedBytes<uint64_t> keys = AllocateArray<uint64_t>(std::max<size_t>(count, 1));
  if (!keys)
    return false;
  for (size_t index = 0; index < count; ++index)
    keys[index] = uint64_t(uint32_t(numbers[index]) ^ 0x80000000u) << 32 | uint32_t(index);
  std::sort(keys.get(), keys.get() + count);
  for (size_t k = 0; k < count; ++k)
    numbers[uint32_t(keys[k])] = int32_t(k);
  return true;
}

} // namespace

OwnedBytes<int32_t> RestoreDestinations() {
  const size_t count = WholeTileCount();
  OwnedBytes<int32_t> numbers = WholeTileNumbers();
  if (!numbers || count == 0)
    return numbers;
  const auto [lowest, highest] = std::minmax_element(numbers.get(), numbers.get() + count);
  const size_t range = size_t(int64_t(*highest) - *lowest) + 1;
  // A list of counts as long as the list of numbers, or a little one, costs less than sorting.
  const bool ranked = range <= std::max<size_t>(count, size_t(1) << 16)
                          ? RankByCounting(numbers.get(), count, *lowest, range)
                          : RankBySorting(numbers.get(), count);
  return ranked ? std::move(numbers) : OwnedBytes<int32_t>();
}

namespace {

// The packed squares of the whole tiles in workImage, found by index in reading order.
struct Squares {
  uint8_t *top;
  uint32_t cols;
  int64_t rowBytes;    // from one row of squares to the next
  int64_t squareBytes; // from one square to the next along a row of squares
  uint8_t *At(uint32_t position) const {
    const uint32_t row = position / cols, col = position - row * cols;
    return top + row * rowBytes + col * squareBytes;
  }
};

// Asks for every byte of a square before it is needed; the squares of a cycle lie all
// over a large picture, so each would otherwise wait for memory. Its lines lie stride
// bytes apart: packed, they follow one another. Always inlined: the compiler counts a
// function that does nothing but prefetch as one without effects, and drops the calls
// to it that it has not inlined (GCC 12 did so for every walk, which then waited for
// memory at each square).
template <int pitch, int bytesPerPixel>
[[gnu::always_inline]] inline void PrefetchSquare(const uint8_t *square, int64_t stride) {
  constexpr int lineBytes = pitch * bytesPerPixel, squareBytes = lineBytes * pitch;
  if (stride == lineBytes) {
    for (int offset = 0; offset < squareBytes; offset += 64)
      __builtin_prefetch(square + offset, 1);
    __builtin_prefetch(square + squareBytes - 1, 1);
    return;
  }
  for (int line = 0; line < pitch; ++line, square += stride) {
    __builtin_prefetch(square, 1);
    __builtin_prefetch(square + lineBytes - 1, 1);
  }
}

// The colours of one line of a square from `from`; a 32-bit place keeps its alpha.
template <int pitch, int bytesPerPixel> void LayLine(uint8_t *place, const uint8_t *from) {
  if constexpr (bytesPerPixel == 3) {
    std::memcpy(place, from, pitch * 3);
  } else {
    uint32_t placed[pitch], carried[pitch];
    std::memcpy(placed, place, sizeof placed);
    std::memcpy(carried, from, sizeof carried);
    constexpr uint32_t alpha = 0xFF000000u; // byte 3 of each pixel, read little-endian
    for (int i = 0; i < pitch; ++i)
      placed[i] = (placed[i] & alpha) | (carried[i] & ~alpha);
    std::memcpy(place, placed, sizeof placed);
  }
}

template <int pitch, int bytesPerPixel> void TakeUp(const uint8_t *square, int64_t stride, uint8_t *into) {
  constexpr int lineBytes = pitch * bytesPerPixel;
  for (int line = 0; line < pitch; ++line, square += stride)
    std::memcpy(into + line * lineBytes, square, lineBytes);
}

template <int pitch, int bytesPerPixel> void LayDown(uint8_t *square, int64_t stride, const uint8_t *from) {
  constexpr int lineBytes = pitch * bytesPerPixel;
  for (int line = 0; line < pitch; ++line, square += stride)
    LayLine<pitch, bytesPerPixel>(square, from + line * lineBytes);
}

// The tile in hand goes to square; what stood there is taken up into displaced.
template <int pitch, int bytesPerPixel>
void Exchange(uint8_t *square, int64_t stride, const uint8_t *inHand, uint8_t *displaced) {
  constexpr int lineBytes = pitch * bytesPerPixel;
  for (int line = 0; line < pitch; ++line, square += stride) {
    std::memcpy(displaced + line * lineBytes, square, lineBytes);
    LayLine<pitch, bytesPerPixel>(square, inHand + line * lineBytes);
  }
}

// Tiles between reports: about 64 reports for the whole sheet, and never so few tiles
// apart that asking the clock costs more than moving them.
int64_t ProgressStep(size_t count) { return std::clamp<int64_t>(int64_t(count) / 64, 1, 1 << 16); }
constexpr int walks = 16; // walks along the cycles at the same time, on each thread

// One walk along a cycle: it carries the tile in hand towards `next`.
struct Walk {
  uint8_t *inHand, *displaced; // a square each
  uint32_t next;
  bool active;
};

// Where walks start, on one thread alone: at any place not yet moved, in reading order.
// A walk ends at a place already taken up by a leader of its own.
struct AnyPlaceLeads {
  TileFlags &done;
  size_t count;
  size_t cursor = 0; // places before it have been moved or taken up
  bool Next(uint32_t &leader) {
    for (; cursor < count; ++cursor)
      if (!done.Test(cursor)) {
        done.Set(cursor);
        leader = uint32_t(cursor++);
        return true;
      }
    return false;
  }
  template <int pitch, int bytesPerPixel>
  void TakeUpLeader(const Squares &squares, int64_t stride, uint32_t leader, uint8_t *into) const {
    TakeUp<pitch, bytesPerPixel>(squares.At(leader), stride, into);
  }
  bool Ends(uint32_t place) const { return done.Test(place); }
  void Pass(uint32_t place) { done.Set(place); }
  void Prefetch(uint32_t place) const { done.Prefetch(place); }
};

// Where walks start when several threads walk at once: at every place whose index is a
// multiple of `spacing`, whose tiles were all taken up beforehand, so a walk that comes to
// one lays its tile there at once, whichever thread took it up. Each thread marks the
// places its walks pass in flags of its own. The leaders are shared out as the threads
// ask for them.
struct SpacedLeaders {
  std::atomic<size_t> &taken; // leaders handed out, by every thread
  size_t leaders;
  uint32_t spacing;
  const uint8_t *held; // the leaders' tiles, a square each, in the order of the leaders
  TileFlags &passed;   // this thread's
  bool Next(uint32_t &leader) {
    const size_t k = taken.fetch_add(1, std::memory_order_relaxed);
    if (k >= leaders)
      return false;
    leader = uint32_t(k * spacing);
    passed.Set(leader);
    return true;
  }
  template <int pitch, int bytesPerPixel>
  void TakeUpLeader(const Squares &, int64_t, uint32_t leader, uint8_t *into) const {
    constexpr size_t squareBytes = size_t(pitch) * pitch * bytesPerPixel;
    std::memcpy(into, held + leader / spacing * squareBytes, squareBytes);
  }
  bool Ends(uint32_t place) const { return (place & (spacing - 1)) == 0; } // spacing is a power of two
  void Pass(uint32_t place) { passed.Set(place); }
  void Prefetch(uint32_t place) const { passed.Prefetch(place); }
};

// Walks along the cycles of the arrangement, each place read and written once. Following
// a cycle means reading where each place's tile goes before the next place is known: one
// walk waits for memory at every step, for the whole cycle (the cycles of a shuffled map
// run all over the picture, and a few of them hold most of its tiles). So several walks
// go at once, taking turns step by step, and each asks for its next square and its next
// destination a turn before it needs them. A walk starts at a leader: it takes up the
// leader's tile and goes on carrying each tile to its destination, taking up the one that
// stood there, until the place it comes to is a leader; it lays its tile there and ends.
// Since every place has one place whose tile comes to it, no two walks ever meet
// elsewhere. This hand-written walk is what brings the arrangement within reach of a
// plain scatter of the tiles (see the restore rows of the benchmark).
template <int pitch, int bytesPerPixel, typename Destination, typename Leaders> class Walks {
public:
  static constexpr size_t squareBytes = size_t(pitch) * pitch * bytesPerPixel;
  Walks(const Squares &squares, int64_t stride, const Destination &destination, Leaders leaders, uint8_t *scratch)
      : squares(squares), stride(stride), destination(destination), leaders(leaders) {
    for (int k = 0; k < walks; ++k) {
      walk[k].inHand = scratch + size_t(2 * k) * squareBytes;
      walk[k].displaced = walk[k].inHand + squareBytes;
      walk[k].active = false;
    }
  }
  // Moves about `steps` tiles; false once every walk has ended and no leader is left.
  bool Advance(int64_t steps, std::atomic<int64_t> &moved) {
    if (!begun) {
      begun = true;
      for (Walk &w : walk)
        Start(w);
    }
    int64_t done = 0;
    bool any = true;
    while (done < steps && any) {
      any = false;
      for (Walk &w : walk)
        if (w.active) {
          any = true;
          Step(w);
          ++done;
        }
    }
    moved.fetch_add(done, std::memory_order_relaxed);
    return any;
  }

private:
  void AimAt(Walk &w, uint32_t place) {
    w.next = place;
    PrefetchSquare<pitch, bytesPerPixel>(squares.At(place), stride);
    destination.Prefetch(place);
    leaders.Prefetch(place);
  }
  // Starts w at the next leader that is not its own destination.
  void Start(Walk &w) {
    w.active = false;
    for (uint32_t leader; !w.active && leaders.Next(leader);) {
      const uint32_t first = destination(leader);
      if (first == leader)
        continue;
      leaders.template TakeUpLeader<pitch, bytesPerPixel>(squares, stride, leader, w.inHand);
      AimAt(w, first);
      w.active = true;
    }
  }
  void Step(Walk &w) {
    uint8_t *square = squares.At(w.next);
    if (leaders.Ends(w.next)) { // its tile is in another hand already
      LayDown<pitch, bytesPerPixel>(square, stride, w.inHand);
      Start(w);
      return;
    }
    Exchange<pitch, bytesPerPixel>(square, stride, w.inHand, w.displaced);
    std::swap(w.inHand, w.displaced);
    leaders.Pass(w.next);
    AimAt(w, destination(w.next));
  }
  Squares squares;
  int64_t stride;
  const Destination &destination;
  Leaders leaders;
  Walk walk[walks];
  bool begun = false;
};

// The destinations as a list in reading order.
struct ListedDestinations {
  const int32_t *list;
  uint32_t operator()(uint32_t index) const { return uint32_t(list[index]); }
  void Prefetch(uint32_t index) const { __builtin_prefetch(list + index); }
};

// The destinations as the map's own numbers: the map holds its cells column by column.
struct MapDestinations {
  const int32_t *cells;
  uint32_t cols, cellsPerColumn;
  const int32_t *Cell(uint32_t index) const {
    const uint32_t row = index / cols, col = index - row * cols;
    return cells + size_t(col) * cellsPerColumn + row;
  }
  uint32_t operator()(uint32_t index) const { return uint32_t(*Cell(index)); }
  void Prefetch(uint32_t index) const { __builtin_prefetch(Cell(index)); }
};

// The whole-tile rows of workImage, a band of `pitch` picture rows each, packed and
// unpacked through a scratch band. Packed, each square's lines follow one another, the
// squares of a band side by side in reading order, and the pixels right of the last
// whole tile after them, so that a square is one run of memory: following the cycles
// then reads and writes a few whole cache lines and a page or two for each square,
// where in picture rows each of its lines lies in another page (a row of a 32767-wide
// picture is 96 KiB) and the walk would wait on the address translation of every line.
// Packing and unpacking go through each band in order, at about the speed of a copy.
template <int pitch, int bytesPerPixel> class Bands {
public:
  static constexpr int64_t lineBytes = pitch * bytesPerPixel, squareBytes = lineBytes * pitch;
  Bands(uint8_t *top, int64_t stride, int cols, int rows) : top(top), stride(stride), cols(cols), rows(rows) {}
  int64_t BandBytes() const { return stride * pitch; }
  // Every band on `threads` threads, each through a scratch band of its own.
  void Pack(int threads, uint8_t *scratch) const { OnThreads<true>(threads, scratch); }
  void Unpack(int threads, uint8_t *scratch) const { OnThreads<false>(threads, scratch); }

private:
  // The bands are handed out as the threads ask for them, so that a thread that could
  // not be started leaves none of them undone.
  template <bool packing> void OnThreads(int threads, uint8_t *scratch) const {
    std::atomic<int> next(0);
    RunInRounds(
        threads,
        [&](int thread) {
          for (int row; (row = next.fetch_add(1, std::memory_order_relaxed)) < rows;)
            Rearrange<packing>(top + row * BandBytes(), scratch + thread * BandBytes());
          return false;
        },
        [] {});
  }
  // Each line of each square, and the rest of each picture row, from one layout to the
  // other: the band is copied aside, then written again from its first byte to its last.
  // The copy has just brought the band into the cache, so plain stores write it there;
  // streaming stores would first have to push those lines out (1.7 times slower here).
  template <bool packing> void Rearrange(uint8_t *band, uint8_t *scratch) const {
    std::memcpy(scratch, band, size_t(BandBytes()));
    const int64_t usedBytes = lineBytes * cols, restBytes = stride - usedBytes;
    uint8_t *out = band;
    if constexpr (packing) {
      for (int col = 0; col < cols; ++col)
        for (int line = 0; line < pitch; ++line, out += lineBytes)
          std::memcpy(out, scratch + line * stride + col * lineBytes, lineBytes);
      for (int line = 0; line < pitch; ++line, out += restBytes)
        std::memcpy(out, scratch + line * stride + usedBytes, size_t(restBytes));
    } else {
      for (int line = 0; line < pitch; ++line, out += restBytes) {
        for (int col = 0; col < cols; ++col, out += lineBytes)
          std::memcpy(out, scratch + col * squareBytes + line * lineBytes, lineBytes);
        std::memcpy(out, scratch + cols * squareBytes + line * restBytes, size_t(restBytes));
      }
    }
  }
  uint8_t *top;
  int64_t stride;
  int cols, rows;
};

// Two of the largest squares there are, 17 x 17 pixels of 4 bytes, for every walk.
constexpr size_t handBytes = 2 * walks * 17 * 17 * 4;
constexpr size_t largestSquareBytes = 17 * 17 * 4;
constexpr int mostThreads = 4;

ArrangeLayout layout = ArrangeLayout::Automatic;
int forcedThreads = 0; // 0: as many as the sheet is worth

// In a picture in large pages, a square's lines lie in one or two pages whatever the
// picture's width, and the tiles are moved where they stand: packing the bands first and
// unpacking them after costs about what it saves with 8 x 8 tiles, and more than reading
// part lines costs with larger ones. In small pages each line of a square lies in another
// page (a row of a 32767-wide picture is 96 KiB), and the walk would wait on the address
// translation of every line: there the bands are packed, so that each square is one run
// of memory.
bool InPackedBands() {
  return layout == ArrangeLayout::PackedBands || (layout == ArrangeLayout::Automatic && !LargePagesOffered());
}

// Everything the walks need besides the picture, had before the first tile moves so that
// a failure changes nothing. On a large sheet the walks run on every core: most of their
// time they wait for memory, and each core can wait for more of it at once.
struct WalkScratch {
  int threads = 1;
  uint32_t spacing = 0; // of the leaders, where several threads walk
  size_t leaders = 0;
  TileFlags flags[mostThreads];       // one for each thread; the first is the whole sheet's at the end
  OwnedBytes<uint8_t> hands, held;    // every thread's walks' squares; the leaders' tiles
  OwnedBytes<uint8_t> band;           // a scratch band for each thread, where the bands are packed
  bool Allocate(size_t count) {
    threads = ArrangeThreads(count);
    // Leaders about 1/512 of the tiles, so their tiles take about 0.2 % of the picture.
    spacing = uint32_t(std::bit_floor(std::clamp<size_t>(count / 64, 16, 512)));
    leaders = threads > 1 ? (count + spacing - 1) / spacing : 0;
    hands = AllocateArray<uint8_t>(handBytes * size_t(threads));
    held = AllocateArray<uint8_t>(std::max<size_t>(leaders * largestSquareBytes, 1));
    bool ok = hands && held;
    for (int t = 0; t < threads && ok; ++t)
      ok = flags[t].Allocate(count);
    if (ok && InPackedBands()) {
      band = AllocateArray<uint8_t>(size_t(ImageBytesPerLine(workImage)) * size_t(CellPitch()) * size_t(threads));
      ok = bool(band);
    }
    return ok;
  }
};

// Every cycle that passes a leader walked on every thread, leaders shared out as the
// threads ask for them; then the cycles that pass none on this thread alone.
template <int pitch, int bytesPerPixel, typename Destination>
void FollowCycles(const Squares &squares, int64_t stride, size_t count, const Destination &destination,
                  WalkScratch &scratch) {
  constexpr size_t squareBytes = size_t(pitch) * pitch * bytesPerPixel;
  const int64_t step = ProgressStep(count);
  std::atomic<int64_t> moved(0);
  const auto report = [&] { AdvanceProgress(moved.load()); };
  if (scratch.threads > 1) {
    for (size_t k = 0; k < scratch.leaders; ++k) {
      const uint32_t leader = uint32_t(k * scratch.spacing);
      if (destination(leader) != leader)
        TakeUp<pitch, bytesPerPixel>(squares.At(leader), stride, scratch.held.get() + k * squareBytes);
    }
    std::atomic<size_t> taken(0);
    using Spaced = Walks<pitch, bytesPerPixel, Destination, SpacedLeaders>;
    std::vector<Spaced> walkers;
    walkers.reserve(size_t(scratch.threads));
    for (int t = 0; t < scratch.threads; ++t)
      walkers.emplace_back(squares, stride, destination,
                           SpacedLeaders{taken, scratch.leaders, scratch.spacing, scratch.held.get(), scratch.flags[t]},
                           scratch.hands.get() + size_t(t) * handBytes);
    RunInRounds(scratch.threads, [&](int t) { return walkers[size_t(t)].Advance(step, moved); }, report);
    for (int t = 1; t < scratch.threads; ++t)
      scratch.flags[0].Merge(scratch.flags[t], count);
  }
  Walks<pitch, bytesPerPixel, Destination, AnyPlaceLeads> rest(squares, stride, destination,
                                                               AnyPlaceLeads{scratch.flags[0], count},
                                                               scratch.hands.get());
  while (rest.Advance(step, moved))
    report();
}

// FollowCycles for the cell pitch and depth of workImage: over its packed bands when the
// scratch has a band, otherwise in its picture rows.
template <typename Destination>
void FollowCyclesInWorkImage(size_t count, const Destination &destination, WalkScratch &scratch) {
  const int pitch = CellPitch();
  const int bytesPerPixel = ImageDepth(workImage) / 8;
  uint8_t *top = ImageRow(workImage, 0);
  const int64_t stride = ImageBytesPerLine(workImage);
  auto follow = [&]<int p, int b>() {
    if (!scratch.band) { // in picture rows
      const Squares squares{top, uint32_t(tileCols), stride * p, p * b};
      FollowCycles<p, b>(squares, stride, count, destination, scratch);
      return;
    }
    const Bands<p, b> bands(top, stride, tileCols, tileRows);
    bands.Pack(scratch.threads, scratch.band.get());
    const Squares squares{top, uint32_t(tileCols), bands.BandBytes(), bands.squareBytes};
    FollowCycles<p, b>(squares, p * b, count, destination, scratch);
    bands.Unpack(scratch.threads, scratch.band.get());
  };
  ForSquareShape(pitch, bytesPerPixel, follow);
}

} // namespace

void SetArrangeLayout(ArrangeLayout chosen) { layout = chosen; }
void SetArrangeThreads(int threads) { forcedThreads = std::clamp(threads, 0, mostThreads); }

int ArrangeThreads(size_t count) {
  constexpr size_t parallelFrom = size_t(1) << 15; // tiles: below, starting threads costs more than it gains
  if (forcedThreads > 0)
    return forcedThreads;
  return count >= parallelFrom ? std::min(WorkThreads(), mostThreads) : 1;
}

bool ArrangeTiles(std::span<const int32_t> destination) {
  const size_t count = destination.size();
  if (!ImageExists(workImage) || count == 0)
    return true;
  WalkScratch scratch;
  if (!scratch.Allocate(count))
    return false;
  FollowCyclesInWorkImage(count, ListedDestinations{destination.data()}, scratch);
  return true;
}

bool ArrangeTilesByNumber() {
  const size_t count = WholeTileCount();
  if (!ImageExists(workImage) || count == 0)
    return true;
  WalkScratch scratch;
  if (!scratch.Allocate(count))
    return false;
  const MapDestinations inMap{tileMap.data(), uint32_t(tileCols), uint32_t(tileRows + 1)};
  if (MapIsPermutation(count, scratch.flags[0])) {
    FollowCyclesInWorkImage(count, inMap, scratch);
    return true;
  }
  const OwnedBytes<int32_t> destination = RestoreDestinations();
  if (!destination)
    return false;
  FollowCyclesInWorkImage(count, ListedDestinations{destination.get()}, scratch);
  return true;
}
