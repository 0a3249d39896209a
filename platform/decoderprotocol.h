// What ZIRF and its picture decoder, the helper program zirf-decode, tell each other.
//
// The program opens the picture file and starts the helper with three descriptors: the
// file at 3 (read only), one end of a socket pair at 4, and an empty memfd at 5. The
// helper reads the file, says how large the picture is (SizeMessage), and waits for one
// byte: 1 when the program has made the memfd that large (pixels may be written), 0 when
// it has not. It then writes the picture into the memfd as rows of red, green and blue
// bytes, pictureStride(width, 3) apart, and says DoneMessage; or it says FailedMessage
// with the reason at any point. While it writes rows of three bytes a pixel from the top
// down, it may say RowsMessage now and then: the rows above the one named are finished
// and will not be written again, so the program can move them out of the shared memory
// while the rest are decoded. Every message is one record of messageBytes bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Why a picture could not be opened. The order is fixed: the numbers cross the socket.
enum class DecodeFailure : uint8_t {
  None,            // the picture was read
  NotFound,        // nothing is at the path
  NotAFile,        // a folder, a device, a FIFO or a socket
  NoPermission,    // the file may not be read by this user
  Unreadable,      // the file could not be opened or read for another reason
  NotAPicture,     // not a BMP, JPEG, PNG or GIF by its content
  CutShort,        // the file ends before its picture does
  Damaged,         // the decoder refused its content
  TooLarge,        // a side over 32767 pixels
  NoMemory,        // the picture, or decoding it, needs more memory than is available
  TooLong,         // decoding took longer than the time allowed for a picture of its size
  Cancelled,       // the user ended the open
  DecoderFailed,   // the helper crashed or ended without a word
  DecoderMissing,  // the helper program could not be started
  NotClosedIn,     // the helper could not put its limits or its filter in place, and read nothing
  TooManyFiles,    // the program has as many files open as it may
  TooManyPixels,   // a BMP or GIF of more pixels than Qt's readers take (largestQtReaderPixels)
  BadName,         // nothing is at the path, whose name was not valid UTF-8 where it came from
  NameTooLong,     // the name or the path is longer than the system allows
  FailureCount
};

// The most pixels Qt's BMP and GIF readers make a picture of: 16384 x 16384.
constexpr int64_t largestQtReaderPixels = int64_t(1) << 28;

constexpr int decoderFileFd = 3;
constexpr int decoderChannelFd = 4;
constexpr int decoderPixelsFd = 5;

enum DecoderMessageKind : uint32_t { SizeMessage = 1, DoneMessage = 2, FailedMessage = 3, RowsMessage = 4 };

struct DecoderMessage {
  DecoderMessageKind kind = FailedMessage;
  int32_t width = 0, height = 0; // SizeMessage and DoneMessage: 1..32767 each; RowsMessage:
                                 // the picture's width and the rows finished so far
  int32_t bytesPerPixel = 3;     // SizeMessage: 3, or 4 when the helper decodes wider in place first
  DecodeFailure failure = DecodeFailure::None; // FailedMessage: the reason, never None
};

constexpr size_t messageBytes = 20;

// The record for message: magic "ZDEC", kind, width, height, bytesPerPixel or the reason,
// each a little-endian 32-bit word.
void EncodeDecoderMessage(const DecoderMessage &message, uint8_t (&record)[messageBytes]);

// The message in record, or nothing when the record is no valid message: a wrong magic or
// kind, a side outside 1..32767, a width of bytes other than 3 or 4 (3 only for DoneMessage
// and RowsMessage), or an unknown reason.
std::optional<DecoderMessage> ParseDecoderMessage(const uint8_t *record, size_t size);

// Bytes from one row of a picture to the next at bytesPerPixel: whole 32-bit words, as
// the image library lays out its own pictures.
constexpr int64_t PictureStride(int64_t width, int bytesPerPixel) { return (width * bytesPerPixel + 3) / 4 * 4; }

// The processor time the helper may spend on a picture of width x height: a fixed part
// for the file's structure and a part for every pixel, ample for the slowest honest files
// (progressive JPEG, interlaced PNG) at 32767 x 32767.
constexpr int64_t DecoderCpuSeconds(int64_t width, int64_t height) { return 10 + width * height / 5'000'000; }

// Processor time for reading the header and checking the file before the size is known.
constexpr int64_t headerCpuSeconds = 10;
