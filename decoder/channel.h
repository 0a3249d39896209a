// The helper's side of the conversation with ZIRF (see platform/decoderprotocol.h) and
// the file it reads.
#pragma once

#include "decoder/filewalk.h"
#include "platform/decoderprotocol.h"

#include <cstddef>
#include <cstdint>

// The rows of the picture in the shared memory, at width x height and bytesPerPixel, once
// the program has made it that large; nullptr, with failure set, when it has not. Raises
// the limits on processor time and memory to what a picture of that size needs.
uint8_t *RequestPixels(int width, int height, int bytesPerPixel, DecodeFailure &failure);

// Unmaps the pixels RequestPixels gave, for a caller that decodes more than one file.
void ForgetPixels();

// Says that rows 0 to rows - 1 of a picture asked for at three bytes a pixel are finished
// and will not be written again; said about once a MiB of rows, and not at all for a
// picture decoded wider first (its rows are narrowed in place at the end).
void ReportRowsDone(int rows);

void SendDone(int width, int height);
void SendFailure(DecodeFailure failure);

// The file being decoded, read front to back.
extern FileInput input;

// Rewrites rows of red, green, blue and alpha bytes, stride4 apart, as rows of red, green
// and blue laid over black, stride3 apart, in the same memory.
void NarrowOverBlack(uint8_t *rows, int width, int height, int64_t stride4, int64_t stride3);

// c x a / 255, rounded, as Qt premultiplies.
inline uint8_t OverBlack(unsigned colour, unsigned alpha) {
  const unsigned t = colour * alpha + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}
