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
// and will not be written again; said once every MiB of rows or 128th of the picture,
// and not at all for a picture decoded wider first (narrowed in place at the end).
void ReportRowsDone(int rows);

// For a decoder that writes every row of a picture asked for at three bytes a pixel once,
// from the top down: from here on its rows are gathered in a band of the helper's own
// memory, which goes into the shared memory a band at a time. Writing the shared memory
// through its mapping would cost a fault for every 4 KiB page on the decoding core;
// handing it a band costs one call, and the decoder writes into memory it keeps warm.
void WriteInBands();

// Where row y is to be written: in the band after WriteInBands, else in the rows
// RequestPixels gave. Up to bandGroupRows rows past the last finished one may be asked
// for before any of them is written.
uint8_t *RowPlace(int y);
constexpr int bandGroupRows = 4;

// Rows 0 to rows - 1 are written: the band goes into the shared memory when it is nearly
// full or holds the last row, and the program is told of the rows that are there.
void FinishRows(int rows);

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
