// The helper's side of the conversation with ZIRF (see platform/decoderprotocol.h) and
// the file it reads.
#pragma once

#include "platform/decoderprotocol.h"

#include <cstddef>
#include <cstdint>

// The rows of the picture in the shared memory, at width x height and bytesPerPixel, once
// the program has made it that large; nullptr, with failure set, when it has not. Raises
// the limits on processor time and memory to what a picture of that size needs.
uint8_t *RequestPixels(int width, int height, int bytesPerPixel, DecodeFailure &failure);

// Unmaps the pixels RequestPixels gave, for a caller that decodes more than one file.
void ForgetPixels();

void SendDone(int width, int height);
void SendFailure(DecodeFailure failure);

// The file, read in chunks through a buffer: the position the program sees moves with it.
class FileInput {
public:
  // Up to size bytes; fewer only where the file ends (ended() is then true) or fails.
  size_t Read(void *to, size_t size);
  // Skips count bytes.
  void Skip(size_t count);
  // Starts again at the first byte.
  void Rewind();
  bool Ended() const { return ended; }
  bool Failed() const { return failed; }

private:
  bool Fill();
  static constexpr size_t chunkBytes = 64 * 1024;
  uint8_t buffer[chunkBytes];
  size_t at = 0, end = 0;
  bool ended = false, failed = false;
};

extern FileInput input;

// Rewrites rows of red, green, blue and alpha bytes, stride4 apart, as rows of red, green
// and blue laid over black, stride3 apart, in the same memory.
void NarrowOverBlack(uint8_t *rows, int width, int height, int64_t stride4, int64_t stride3);

// c x a / 255, rounded, as Qt premultiplies.
inline uint8_t OverBlack(unsigned colour, unsigned alpha) {
  const unsigned t = colour * alpha + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}
