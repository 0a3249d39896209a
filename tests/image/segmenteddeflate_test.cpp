// One zlib stream compressed in segments on several threads: whatever the length of the
// input and however it arrives, the stream inflates to exactly the input, carries the
// header of level 9 and is about as small as zlib's own stream.
#include "image/segmenteddeflate.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t segment = SegmentedDeflate::segmentBytes;

// Bytes like a tile sheet's rows: runs of a few colours with some noise, so that matches
// reach across segment starts and the dictionary matters.
std::vector<uint8_t> SheetLikeBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = (i / 48) % 5 == 0 ? uint8_t(random()) : uint8_t((i / 48 * 37) ^ (i % 3));
  return bytes;
}

// Feeds input in pieces of random length (up to maxPiece) and returns the stream.
std::vector<uint8_t> Compressed(const std::vector<uint8_t> &input, size_t maxPiece, unsigned seed) {
  std::vector<uint8_t> stream;
  SegmentedDeflate deflate(9, [&stream](const uint8_t *data, size_t size) {
    stream.insert(stream.end(), data, data + size);
    return true;
  });
  EXPECT_TRUE(deflate.Start());
  std::mt19937 random(seed);
  for (size_t at = 0; at < input.size();) {
    const size_t piece = std::min(input.size() - at, 1 + size_t(random()) % maxPiece);
    EXPECT_TRUE(deflate.Add(input.data() + at, piece));
    at += piece;
  }
  EXPECT_TRUE(deflate.Finish());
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

} // namespace

// Lengths around the segment size and its multiples (an empty last segment among them),
// and enough segments for the ring of jobs to go round many times.
TEST(SegmentedDeflate, InflatesToTheInputForEveryLength) {
  for (const size_t size : {size_t(0), size_t(1), segment - 1, segment, segment + 1, 2 * segment, 3 * segment - 1,
                            5 * segment + 7, 40 * segment + 3}) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    const std::vector<uint8_t> input = SheetLikeBytes(size, unsigned(size));
    for (const size_t piece : {size_t(1) << 20, size_t(777)}) {
      const std::vector<uint8_t> stream = Compressed(input, piece, unsigned(size + piece));
      ASSERT_GE(stream.size(), 6u);
      EXPECT_EQ(stream[0], 0x78);
      EXPECT_EQ(stream[1], 0xDA); // a 32 KiB window at the highest level
      EXPECT_EQ(Inflated(stream, size), input);
    }
  }
}

// Within a percent of what zlib makes of the same bytes at the same level in one piece.
TEST(SegmentedDeflate, IsAboutAsSmallAsOneDeflater) {
  const std::vector<uint8_t> input = SheetLikeBytes(30 * segment, 5);
  uLongf single = compressBound(uLong(input.size()));
  std::vector<uint8_t> whole(single);
  ASSERT_EQ(compress2(whole.data(), &single, input.data(), uLong(input.size()), 9), Z_OK);
  const std::vector<uint8_t> stream = Compressed(input, size_t(1) << 20, 1);
  EXPECT_LE(double(stream.size()), 1.01 * double(single)) << stream.size() << " against " << single;
}

// A receiver that refuses stops the work at once: every later call fails, nothing hangs,
// and what was handed over before is a beginning of the stream.
TEST(SegmentedDeflate, StopsWhenTheReceiverRefuses) {
  const std::vector<uint8_t> input = SheetLikeBytes(12 * segment, 9);
  const std::vector<uint8_t> whole = Compressed(input, size_t(1) << 20, 2);
  for (const int refusedCall : {0, 1, 2, 5, 11, 13}) {
    SCOPED_TRACE(testing::Message() << "call " << refusedCall << " refused");
    std::vector<uint8_t> stream;
    int calls = 0;
    SegmentedDeflate deflate(9, [&](const uint8_t *data, size_t size) {
      if (calls++ == refusedCall)
        return false;
      stream.insert(stream.end(), data, data + size);
      return true;
    });
    bool ok = deflate.Start();
    for (size_t at = 0; ok && at < input.size(); at += 1000)
      ok = deflate.Add(input.data() + at, std::min<size_t>(1000, input.size() - at));
    ok = ok && deflate.Finish();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(deflate.Add(input.data(), 1));
    EXPECT_EQ(calls, refusedCall + 1);
    ASSERT_LE(stream.size(), whole.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), whole.begin()));
  }
}
