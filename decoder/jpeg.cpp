// JPEG through libjpeg: the rows come out as red, green and blue straight into the shared
// pixels, and the decoder tells a file whose data is complete but whose end marker is
// missing (opened, as other viewers do) from one cut inside its data (refused).
#include "decoder/channel.h"
#include "decoder/formats.h"
#include "decoder/sandbox.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace {

// No honest file comes near it (libjpeg's own progressive script has ten scans); a file of
// thousands makes the decoder walk the whole picture thousands of times.
constexpr int largestScanCount = 1000;

struct ErrorManager {
  jpeg_error_mgr manager;
  jmp_buf jump;
  DecodeFailure failure = DecodeFailure::Damaged;
  bool dataRanOut = false;           // a scan needed bits beyond the data: the file is cut inside it
  const bool *fileEnded = nullptr;   // the source's: the decoder asked for bytes past the end
};

struct Source {
  jpeg_source_mgr manager;
  JOCTET buffer[64 * 1024];
  bool ended = false; // the file ended before its end marker
};

void OnError(j_common_ptr info) {
  auto *errors = reinterpret_cast<ErrorManager *>(info->err);
  if (info->err->msg_code == JERR_OUT_OF_MEMORY)
    errors->failure = DecodeFailure::NoMemory;
  else if (errors->fileEnded && *errors->fileEnded)
    errors->failure = DecodeFailure::CutShort; // an error after the end: what was missing made it
  else if (input.Failed())
    errors->failure = DecodeFailure::Unreadable;
  longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
    reinterpret_cast<ErrorManager *>(info->err)->dataRanOut = true;
}

void Quiet(j_common_ptr) {}

void CountScans(j_common_ptr info) {
  auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > largestScanCount) {
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    errors->failure = DecodeFailure::Damaged;
    longjmp(errors->jump, 1);
  }
}

void StartSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
  auto *source = reinterpret_cast<Source *>(info->src);
  size_t got = input.Read(source->buffer, sizeof source->buffer);
  if (got == 0) {
    // As libjpeg's own sources do: an end marker stands in for the missing end.
    source->ended = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  return TRUE;
}

void SkipSource(j_decompress_ptr info, long count) {
  auto *source = reinterpret_cast<Source *>(info->src);
  while (count > long(source->manager.bytes_in_buffer)) {
    count -= long(source->manager.bytes_in_buffer);
    FillSource(info);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= size_t(count);
}

void EndSource(j_decompress_ptr) {}

// True when every coefficient of every component reached its final precision: a
// progressive file that ends between two scans lacks some.
bool EveryCoefficientComplete(j_decompress_ptr info) {
  if (!info->progressive_mode || !info->coef_bits)
    return true;
  for (int c = 0; c < info->num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info->coef_bits[c][k] != 0)
        return false;
  return true;
}

// Four-channel files as Adobe's writers store them, inverted, laid over black as other
// viewers show them.
void NarrowCmyk(uint8_t *rows, int width, int height, int64_t stride4, int64_t stride3) {
  for (int y = 0; y < height; ++y) {
    const uint8_t *source = rows + y * stride4;
    uint8_t *target = rows + y * stride3;
    for (int x = 0; x < width; ++x) {
      const unsigned c = source[4 * x], m = source[4 * x + 1], yellow = source[4 * x + 2], k = source[4 * x + 3];
      target[3 * x] = uint8_t(c * k / 255);
      target[3 * x + 1] = uint8_t(m * k / 255);
      target[3 * x + 2] = uint8_t(yellow * k / 255);
    }
  }
}

// Only plain values live across the jump.
DecodeFailure DecodeRows(jpeg_decompress_struct &info, ErrorManager &errors, Source &source) {
  if (setjmp(errors.jump))
    return errors.failure;
  jpeg_create_decompress(&info);
  info.src = &source.manager;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = CountScans;
  info.progress = &progress;
  jpeg_read_header(&info, TRUE);
  if (info.image_width > 32767 || info.image_height > 32767)
    return DecodeFailure::TooLarge;
  // A progressive file is decoded to coefficients before a row comes out: the time and
  // memory for the picture are needed from here on.
  AllowPicture(int(info.image_width), int(info.image_height));
  const bool fourChannels = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = fourChannels ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info); // a progressive file is read whole here
  if (info.output_components != (fourChannels ? 4 : 3))
    return DecodeFailure::Damaged;
  if (source.ended && !EveryCoefficientComplete(&info))
    return DecodeFailure::CutShort;
  const int width = int(info.output_width), height = int(info.output_height);
  const int bytesPerPixel = fourChannels ? 4 : 3;
  DecodeFailure refused = DecodeFailure::None;
  uint8_t *rows = RequestPixels(width, height, bytesPerPixel, refused);
  if (!rows)
    return refused;
  if (!fourChannels)
    WriteInBands();
  while (info.output_scanline < info.output_height) {
    JSAMPROW row[bandGroupRows];
    int count = 0;
    for (; count < bandGroupRows && info.output_scanline + unsigned(count) < info.output_height; ++count)
      row[count] = RowPlace(int(info.output_scanline) + count);
    jpeg_read_scanlines(&info, row, JDIMENSION(count));
    FinishRows(int(info.output_scanline));
  }
  if (source.ended && errors.dataRanOut)
    return DecodeFailure::CutShort; // cut inside a scan: libjpeg made up the rest
  jpeg_finish_decompress(&info);
  if (source.ended && errors.dataRanOut)
    return DecodeFailure::CutShort;
  if (fourChannels)
    NarrowCmyk(rows, width, height, PictureStride(width, 4), PictureStride(width, 3));
  SendDone(width, height);
  return DecodeFailure::None;
}

} // namespace

DecodeFailure DecodeJpeg() {
  static jpeg_decompress_struct info;
  static ErrorManager errors;
  static Source source;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnError;
  errors.manager.emit_message = OnMessage;
  errors.manager.output_message = Quiet;
  source.manager.init_source = StartSource;
  source.manager.fill_input_buffer = FillSource;
  source.manager.skip_input_data = SkipSource;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = EndSource;
  source.ended = false;
  errors.failure = DecodeFailure::Damaged;
  errors.dataRanOut = false;
  errors.fileEnded = &source.ended;
  const DecodeFailure failure = DecodeRows(info, errors, source);
  jpeg_destroy_decompress(&info);
  return failure;
}
