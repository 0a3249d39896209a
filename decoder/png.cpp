// PNG through libpng: the decoder can narrow 16-bit samples while it decodes, skip the
// chunks the program has no use for (a text chunk can inflate to gigabytes), and write
// the rows where they belong, which Qt's reader cannot.
#include "decoder/channel.h"
#include "decoder/formats.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

struct PngState {
  DecodeFailure failure = DecodeFailure::Damaged;
};

void OnError(png_structp png, png_const_charp message) {
  auto *state = static_cast<PngState *>(png_get_error_ptr(png));
  if (std::strstr(message, "memory") || std::strstr(message, "Memory"))
    state->failure = DecodeFailure::NoMemory;
  else if (input.Ended())
    state->failure = DecodeFailure::CutShort;
  else if (input.Failed())
    state->failure = DecodeFailure::Unreadable;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep to, size_t size) {
  if (input.Read(to, size) != size)
    png_error(png, "Read Error");
}

// The chunks skipped unread beyond their length: text, colour profiles, suggested
// palettes, EXIF. Stored samples are taken as they are.
const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0gAMA\0cHRM\0sRGB\0";
constexpr int skippedCount = 9;

// Decodes with png and info set up; the rows go into the shared pixels. In a function of
// its own, with only plain values alive across the jump.
DecodeFailure DecodeRows(png_structp png, png_infop info, PngState &state) {
  if (setjmp(png_jmpbuf(png)))
    return state.failure;
  png_set_read_fn(png, nullptr, ReadBytes);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF); // the side check below says why
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, skippedCount);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (width > 32767 || height > 32767)
    return DecodeFailure::TooLarge;
  const int colourType = png_get_color_type(png, info);
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_scale_16(png); // rounded, as Qt narrows
  png_set_expand(png);   // palettes to colours, small grey samples to 8 bits, tRNS to alpha
  png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int bytesPerPixel = alpha ? 4 : 3;
  if (png_get_rowbytes(png, info) != size_t(width) * bytesPerPixel)
    return DecodeFailure::Damaged;
  state.failure = DecodeFailure::Damaged;
  DecodeFailure refused = DecodeFailure::None;
  uint8_t *rows = RequestPixels(int(width), int(height), bytesPerPixel, refused);
  if (!rows)
    return refused;
  const int64_t stride = PictureStride(width, bytesPerPixel);
  if (passes == 1 && !alpha)
    WriteInBands(); // every row written once, in order
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, RowPlace(int(y)), nullptr);
      if (pass == passes - 1) // the last pass of an interlaced file finishes the rows in order
        FinishRows(int(y) + 1);
    }
  // The end chunk is not read: with every row there, the picture is whole.
  if (alpha)
    NarrowOverBlack(rows, int(width), int(height), stride, PictureStride(width, 3));
  SendDone(int(width), int(height));
  return DecodeFailure::None;
}

} // namespace

DecodeFailure DecodePng() {
  PngState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (!png)
    return DecodeFailure::NoMemory;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeFailure::NoMemory;
  }
  const DecodeFailure failure = DecodeRows(png, info, state);
  png_destroy_read_struct(&png, &info, nullptr);
  return failure;
}
