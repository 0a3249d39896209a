#include "tilemap/arrange.h"

#include "app/state.h"
#include "platform/imagelib.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// True when numbers holds each of 0 .. size - 1 exactly once; seen is room for a flag
// for each of them.
bool IsPermutation(std::span<const int32_t> numbers, uint8_t *seen) {
  std::fill_n(seen, numbers.size(), uint8_t(0));
  for (const int32_t number : numbers) {
    if (number < 0 || size_t(number) >= numbers.size() || seen[size_t(number)])
      return false;
    seen[size_t(number)] = 1;
  }
  return true;
}

} // namespace

OwnedBytes<int32_t> RestoreDestinations() {
  const size_t count = WholeTileCount();
  OwnedBytes<int32_t> numbers = WholeTileNumbers();
  // The keys' room first holds the flags of the permutation check.
  const OwnedBytes<uint64_t> keys = AllocateArray<uint64_t>(std::max<size_t>(count, 1));
  if (!numbers || !keys)
    return {};
  if (IsPermutation({numbers.get(), count}, reinterpret_cast<uint8_t *>(keys.get())))
    return numbers;
  for (size_t index = 0; index < count; ++index)
    keys[index] = uint64_t(uint32_t(numbers[index]) ^ 0x80000000u) << 32 | uint32_t(index);
  std::sort(keys.get(), keys.get() + count);
  for (size_t k = 0; k < count; ++k)
    numbers[uint32_t(keys[k])] = int32_t(k);
  return numbers;
}

namespace {

// Byte offset of the top line of the square at whole-tile position `position`.
int64_t SquareOffset(int32_t position, int pitch, int64_t stride, int bytesPerPixel) {
  const int col = position % tileCols, row = position / tileCols;
  return int64_t(row) * pitch * stride + int64_t(col) * pitch * bytesPerPixel;
}

} // namespace

// Follows each cycle of the arrangement once: the tile in hand is laid at its place, and
// the tile that stood there is taken up and carried on, until the cycle closes.
bool ArrangeTiles(std::span<const int32_t> destination) {
  const size_t count = destination.size();
  if (!ImageExists(workImage) || count == 0)
    return true;
  const int pitch = CellPitch();
  const int bytesPerPixel = ImageDepth(workImage) / 8;
  const size_t lineBytes = size_t(pitch) * size_t(bytesPerPixel);
  const size_t squareBytes = lineBytes * size_t(pitch);
  const OwnedBytes<uint8_t> scratch = AllocateArray<uint8_t>(2 * squareBytes);
  const OwnedBytes<uint8_t> done = AllocateArray<uint8_t>(count);
  if (!scratch || !done)
    return false;
  std::fill_n(done.get(), count, uint8_t(0));
  const int64_t stride = ImageBytesPerLine(workImage);
  uint8_t *top = ImageRow(workImage, 0);
  auto takeUp = [&](int32_t position, uint8_t *into) {
    const uint8_t *square = top + SquareOffset(position, pitch, stride, bytesPerPixel);
    for (int line = 0; line < pitch; ++line)
      std::memcpy(into + size_t(line) * lineBytes, square + line * stride, lineBytes);
  };
  auto layDown = [&](int32_t position, const uint8_t *from) {
    uint8_t *square = top + SquareOffset(position, pitch, stride, bytesPerPixel);
    for (int line = 0; line < pitch; ++line)
      CopyColours(square + line * stride, bytesPerPixel, from + size_t(line) * lineBytes, bytesPerPixel, pitch);
  };
  uint8_t *inHand = scratch.get(), *displaced = scratch.get() + squareBytes;
  for (size_t start = 0; start < count; ++start) {
    if (done[start])
      continue;
    done[start] = 1;
    if (size_t(destination[start]) == start)
      continue;
    takeUp(int32_t(start), inHand);
    for (int32_t place = destination[start];; place = destination[size_t(place)]) {
      if (size_t(place) == start) {
        layDown(place, inHand);
        break;
      }
      takeUp(place, displaced);
      layDown(place, inHand);
      std::swap(inHand, displaced);
      done[size_t(place)] = 1;
    }
  }
  return true;
}
