#include "decoder/plausibility.h"

#include "decoder/filewalk.h"
#include "platform/imagelib.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// What a JPEG's frame header says about the picture.
struct JpegFrame {
  int64_t width = 0, height = 0;
  std::vector<int> horizontal, vertical; // sampling factors of the components, 1..4 each
};

// Baseline, extended, progressive and lossless; the hierarchical ones (C5..C7) are not
// read by libjpeg at all, and C9..CF are arithmetic-coded.
bool IsHuffmanCoded(int marker) { return marker >= 0xC0 && marker <= 0xC3; }

// The frame header whose fields start at `at`: precision, height, width, the count of
// components, then per component its id, its sampling factors and its table.
JpegFrame ReadFrame(ByteWindow &bytes, qint64 at) {
  JpegFrame frame;
  frame.height = bytes.Be16(at + 1);
  frame.width = bytes.Be16(at + 3);
  const int count = std::max(bytes.At(at + 5), 0);
  for (int c = 0; c < count; ++c) {
    const int factors = std::max(bytes.At(at + 6 + 3 * c + 1), 0);
    frame.horizontal.push_back(factors >> 4);
    frame.vertical.push_back(factors & 15);
  }
  return frame;
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The 8 x 8 blocks of the component that has the most. Each component is stored at
// ceil(side * factor / largest factor) samples a side. Interleaved scans code more
// blocks than these (whole MCUs), non-interleaved ones exactly these.
int64_t LargestComponentBlocks(const JpegFrame &frame) {
  const auto valid = [](int factor) { return factor >= 1 && factor <= 4; };
  int largestHorizontal = 1, largestVertical = 1;
  for (size_t c = 0; c < frame.horizontal.size(); ++c)
    if (valid(frame.horizontal[c]) && valid(frame.vertical[c])) {
      largestHorizontal = std::max(largestHorizontal, frame.horizontal[c]);
      largestVertical = std::max(largestVertical, frame.vertical[c]);
    }
  int64_t blocks = 0;
  for (size_t c = 0; c < frame.horizontal.size(); ++c)
    if (valid(frame.horizontal[c]) && valid(frame.vertical[c])) {
      const int64_t width = CeilDiv(frame.width * frame.horizontal[c], largestHorizontal);
      const int64_t height = CeilDiv(frame.height * frame.vertical[c], largestVertical);
      blocks = std::max(blocks, CeilDiv(width, 8) * CeilDiv(height, 8));
    }
  return blocks;
}

// The bound: at least one bit for every block of the largest component, over all scans.
// It holds for every valid Huffman-coded file with room to spare. Every component has a
// scan that codes the DC coefficient of each of its blocks, and a Huffman code is at
// least one bit long: a sequential scan spends a DC code and an end-of-block code (two
// bits at the least) on every block of each of its components, a progressive first DC
// scan one code, a DC refinement scan one bit, and a lossless scan a code on every sample
// (64 a block). Stuffed bytes, restart markers and padding only add bytes, and they are
// counted here. libjpeg's writer, with optimised tables, needs about 1.5 bits per luminance
// block for a plain picture (see the tests); a header that lies about its size, hundreds
// or thousands of times fewer.
// The coded data counts up to the end of image, where libjpeg stops as well; only the
// first frame header is read, a second one is an error to the decoder.
bool JpegCanHoldItsPicture(ByteWindow &bytes) {
  const JpegWalk walk = WalkJpeg(bytes);
  if (!IsHuffmanCoded(walk.frameMarker))
    return true; // no frame (the reader refuses it) or arithmetic coding (left to the reader)
  return walk.codedBytes * 8 >= LargestComponentBlocks(ReadFrame(bytes, walk.frameAt));
}

// Only the first frame is judged: it is the only one read. Its pixels must not outnumber
// what its codes can give: a code is at least as wide as the first one (the minimum code
// size plus one, 3 bits for every valid file) and gives at most 4096 pixels, the longest
// string a table of 4096 entries can hold. A plain frame packed as tightly as LZW allows
// needs about four times the data this bound asks for (12-bit codes of 4096 pixels).
bool GifCanHoldItsPicture(ByteWindow &bytes) {
  // Qt's reader makes a picture of the screen's size, whatever the size of the first
  // frame, which is the size it announces; so the screen's sides are checked here.
  if (bytes.Le16(6) > uint32_t(maxImageSide) || bytes.Le16(8) > uint32_t(maxImageSide))
    return false;
  const GifWalk walk = WalkGif(bytes);
  if (!walk.hasFrame)
    return true; // the trailer, the end of the bytes or junk before any frame: nothing to judge
  return walk.framePixels <= walk.frameDataBytes * 8 / walk.codeBits * 4096;
}

bool WindowCanHoldItsPicture(ByteWindow &bytes) {
  switch (SniffFormat(bytes)) {
  case FileFormat::Gif:
    return GifCanHoldItsPicture(bytes);
  case FileFormat::Jpeg:
    return JpegCanHoldItsPicture(bytes);
  case FileFormat::Bmp:
  case FileFormat::Png: // libpng checks its data as it inflates it
  case FileFormat::Other:
    break;
  }
  return true;
}

} // namespace

bool FileCanHoldItsPicture(QByteArrayView bytes) { return CheckBytes(bytes, WindowCanHoldItsPicture); }

bool FileAtPathCanHoldItsPicture(const QString &path) { return CheckFileAtPath(path, WindowCanHoldItsPicture); }

bool FileCanHoldItsPicture(ByteWindow &file) { return WindowCanHoldItsPicture(file); }
