// One zlib stream compressed in segments on several threads: whatever the length of the
// input, however its pieces arrive and however many threads work, the stream inflates to
// exactly the input, carries the header of level 9 and is at most 0.1 % larger than
// zlib's own stream; and it stops when told to.
#include "image/segmenteddeflate.h"
#include "platform/allocation.h"
#include "tests/image/pictureclasses.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

using namespace segmenteddeflate;

// The input handed out in pieces of up to maxPiece bytes, cut where a seeded random says.
Source PiecesOf(const std::vector<uint8_t> &input, size_t maxPiece) {
  return [&input, maxPiece](uint64_t begin, uint64_t end, const Take &take) {
    std::mt19937 random{unsigned(begin)};
    for (uint64_t at = begin; at < end;) {
      const size_t piece = size_t(std::min<uint64_t>(end - at, 1 + random() % maxPiece));
      if (!take(input.data() + at, piece))
        return false;
      at += piece;
    }
    return true;
  };
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t> &input, int threads, size_t maxPiece = size_t(1) << 20) {
  std::vector<uint8_t> stream;
  const bool done = Compress(
      9, input.size(), PiecesOf(input, maxPiece),
      [&stream](const uint8_t *data, size_t size) {
        stream.insert(stream.end(), data, data + size);
        return true;
      },
      {}, threads);
  EXPECT_TRUE(done);
  return stream;
}

std::vector<uint8_t> ZlibLevel9(const std::vector<uint8_t> &input) {
  uLongf size = compressBound(uLong(input.size()));
  std::vector<uint8_t> stream(size);
  EXPECT_EQ(compress2(stream.data(), &size, input.data(), uLong(input.size()), 9), Z_OK);
  stream.resize(size);
  return stream;
}

std::vector<uint8_t> Inflated(const std::vector<uint8_t> &stream, size_t expectedSize) {
  std::vector<uint8_t> out(expectedSize + 1);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK)
    return {1, 2, 3}; // no input of these tests looks like this
  out.resize(size);
  return out;
}

std::vector<uint8_t> NoiseBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random{unsigned(size)};
  for (uint8_t &byte : bytes)
    byte = uint8_t(random());
  return bytes;
}

} // namespace

// Lengths around the size below which the input is one segment, and inputs of many
// segments, fed in large and in tiny pieces, on one thread and on many.
TEST(SegmentedDeflate, InflatesToTheInputForEveryLength) {
  for (const size_t size : {size_t(0), size_t(1), size_t(1) << 20, (size_t(1) << 20) + 1, size_t(5) << 20}) {
    const std::vector<uint8_t> input = NoiseBytes(size);
    for (const int threads : {1, 3, 16})
      for (const size_t piece : {size_t(1) << 20, size_t(777)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes, " << threads << " threads, pieces up to " << piece);
        const std::vector<uint8_t> stream = Compressed(input, threads, piece);
        ASSERT_GE(stream.size(), 6u);
        EXPECT_EQ(stream[0], 0x78);
        EXPECT_EQ(stream[1], 0xDA); // a 32 KiB window at the highest level
        EXPECT_EQ(Inflated(stream, size), input);
      }
  }
}

// Every kind of picture, from one pixel to thousands of rows, on two threads and on
// sixteen (many more seams): within 0.1 % of zlib's stream of the same bytes at level 9,
// and byte for byte zlib's stream where the input is one segment.
TEST(SegmentedDeflate, IsAtMostATenthOfAPercentLargerThanZlibsStream) {
  using namespace pictureclasses;
  struct Size {
    int width, height;
  };
  for (const Kind kind : {SingleColour, FlatTiles, Gradient, pictureclasses::Noise})
    for (const Size size :
         {Size{1, 1}, Size{5, 3}, Size{300, 200}, Size{700, 500}, Size{2048, 2048}, Size{4096, 4096}}) {
      if (size.width == 4096 && kind == pictureclasses::Noise)
        continue; // a minute of zlib for nothing new: noise has the most room of all
      const std::vector<uint8_t> rows = FilteredRows(kind, size.width, size.height);
      const std::vector<uint8_t> single = ZlibLevel9(rows);
      for (const int threads : {2, 16}) {
        SCOPED_TRACE(Name(kind) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                     std::to_string(threads) + " threads");
        const std::vector<uint8_t> stream = Compressed(rows, threads);
        EXPECT_LE(double(stream.size()), 1.001 * double(single.size()))
            << stream.size() << " against " << single.size();
        if (rows.size() <= size_t(1) << 20) {
          EXPECT_EQ(stream, single);
        }
        EXPECT_EQ(Inflated(stream, rows.size()), rows);
      }
    }
}

// A few segments a core where the picture is large; few enough that their seams cost
// nothing where it compresses well; small inputs are one segment.
TEST(SegmentedDeflate, SizesSegmentsFromTheInput) {
  const uint64_t gib = uint64_t(1) << 30, mib = uint64_t(1) << 20;
  EXPECT_EQ(SegmentBytes(1, 1, 2), 1u);
  EXPECT_EQ(SegmentBytes(mib, 1, 2), mib);
  EXPECT_EQ(SegmentBytes(64 * mib, 1, 2), 8 * mib);        // noise: four a core
  EXPECT_EQ(SegmentBytes(3 * gib, 1, 2), 3 * gib / 192);   // in pieces that are cheap to hold
  EXPECT_EQ(SegmentBytes(64 * mib, 1000, 2), 64 * mib);    // one colour: the seams would show
  EXPECT_EQ(SegmentBytes(3 * gib, 1000, 2), 3 * gib / 12); // and still on every core when huge
}

// A receiver that refuses, a cancel and running out of memory each stop the work at any
// point, with every thread ended (the sanitizer run sees what is left behind).
TEST(SegmentedDeflate, StopsWhenRefusedCancelledOrOutOfMemory) {
  const std::vector<uint8_t> input = NoiseBytes(size_t(3) << 20);
  const size_t whole = Compressed(input, 4).size();
  for (const size_t room : {size_t(0), size_t(2), whole / 3, whole - 1}) {
    size_t taken = 0;
    EXPECT_FALSE(Compress(
        9, input.size(), PiecesOf(input, 4096),
        [&taken, room](const uint8_t *, size_t size) {
          taken += size;
          return taken <= room;
        },
        {}, 4))
        << room;
  }
  for (const uint64_t cancelAt : {uint64_t(0), uint64_t(1) << 20}) {
    bool told = false;
    EXPECT_FALSE(Compress(
        9, input.size(), PiecesOf(input, 4096), [](const uint8_t *, size_t) { return true; },
        [&](uint64_t done) {
          told = true;
          return done < cancelAt;
        },
        4));
    EXPECT_TRUE(told);
  }
  const auto accept = [](const uint8_t *, size_t) { return true; };
  FailAllocationAfter(-1);
  ASSERT_TRUE(Compress(9, input.size(), PiecesOf(input, 4096), accept, {}, 4));
  const int64_t allocations = AllocationsAsked();
  for (int64_t failing = 0; failing < allocations; ++failing) {
    FailAllocationAfter(failing);
    EXPECT_FALSE(Compress(9, input.size(), PiecesOf(input, 4096), accept, {}, 4)) << failing;
  }
  FailAllocationAfter(-1);
}
