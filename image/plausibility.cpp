#include "image/plausibility.h"

#include "image/filewalk.h"
#include "platform/imagelib.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// What a JPEG's frame header says about the picture.
struct JpegFrame {
  int marker = 0; // code of the start-of-frame marker; 0 while none was met
  int64_t width = 0, height = 0;
  std::vector<int> horizontal, vertical; // sampling factors of the components, 1..4 each
};

bool IsStartOfFrame(int marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Baseline, extended, progressive and lossless; the hierarchical ones (C5..C7) are not
// read by Qt's reader at all, and C9..CF are arithmetic-coded.
bool IsHuffmanCoded(int marker) { return marker >= 0xC0 && marker <= 0xC3; }

// The frame header whose fields start at `at`: precision, height, width, the count of
// components, then per component its id, its sampling factors and its table.
JpegFrame ReadFrame(ByteWindow &bytes, int marker, qint64 at) {
  JpegFrame frame;
  frame.marker = marker;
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
// counted here. Qt's writer, with optimised tables, needs about 1.5 bits per luminance
// block for a plain picture (see the tests); a header that lies about its size, hundreds
// or thousands of times fewer.
bool JpegCanHoldItsPicture(ByteWindow &bytes) {
  JpegFrame frame;
  int64_t codedBytes = 0;
  for (qint64 at = 2;;) {
    int marker = 0;
    at = NextJpegMarker(bytes, at, marker);
    if (at < 0 || marker == 0xD9)
      break; // Qt's reader stops at the end of image as well
    if (JpegMarkerStandsAlone(marker))
      continue;
    if (bytes.At(at + 1) < 0)
      break;
    if (IsStartOfFrame(marker) && frame.marker == 0)
      frame = ReadFrame(bytes, marker, at + 2); // a second frame header is an error to the reader
    at += bytes.Be16(at);
    if (marker == 0xDA) {
      const qint64 end = JpegCodedDataEnd(bytes, at);
      codedBytes += std::max<int64_t>(0, (end < 0 ? bytes.Size() : end) - at);
      if (end < 0)
        break;
      at = end;
    }
  }
  if (!IsHuffmanCoded(frame.marker))
    return true; // no frame (the reader refuses it) or arithmetic coding (left to the reader)
  return codedBytes * 8 >= LargestComponentBlocks(frame);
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
  qint64 at = 13 + GifTableBytes(std::max(bytes.At(10), 0));
  for (;;) {
    const int introducer = bytes.At(at++);
    if (introducer == 0x21) { // extension: label, then sub-blocks
      ++at;
      if (!SkipGifSubBlocks(bytes, at))
        return true;
      continue;
    }
    if (introducer != 0x2C)
      return true; // the trailer, the end of the bytes or junk: no frame to judge
    const int64_t pixels = int64_t(bytes.Le16(at + 4)) * bytes.Le16(at + 6);
    at += 9 + GifTableBytes(std::max(bytes.At(at + 8), 0));
    const int codeBits = std::clamp(bytes.At(at++) + 1, 1, 12);
    qint64 dataBytes = 0;
    SkipGifSubBlocks(bytes, at, &dataBytes);
    return pixels <= dataBytes * 8 / codeBits * 4096;
  }
}

bool WindowCanHoldItsPicture(ByteWindow &bytes) {
  if (bytes.StartsWith("GIF87a") || bytes.StartsWith("GIF89a"))
    return GifCanHoldItsPicture(bytes);
  if (bytes.StartsWith("\xFF\xD8\xFF"))
    return JpegCanHoldItsPicture(bytes);
  return true;
}

} // namespace

bool FileCanHoldItsPicture(QByteArrayView bytes) {
  ByteWindow window(bytes);
  return WindowCanHoldItsPicture(window);
}

bool FileAtPathCanHoldItsPicture(const QString &path) { return CheckFileAtPath(path, WindowCanHoldItsPicture); }
