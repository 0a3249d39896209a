/*
 * Turns a DecoderMessage into the fixed record sent over the helper's socket and back again.
 * Encoding writes five little-endian words in a fixed order. Parsing reads the same five words and
 * returns nothing for any record that breaks the field rules.
 */
#include "platform/decoderprotocol.h"

#include <cstring>

namespace {

constexpr uint32_t magic = 0x4345445A; // "ZDEC" read as a little-endian word
constexpr int32_t largestSide = 32767;

void PutWord(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = uint8_t(value >> (8 * i));
}

// The top byte is widened to uint32_t before the shift, so shifting by 24 cannot overflow the int
// that a uint8_t promotes to.
uint32_t Word(const uint8_t *at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

bool SideFits(int32_t side) { return side >= 1 && side <= largestSide; }

} // namespace

void EncodeDecoderMessage(const DecoderMessage &message, uint8_t (&record)[messageBytes]) {
  PutWord(record, magic);
  PutWord(record + 4, message.kind);
  PutWord(record + 8, uint32_t(message.width));
  PutWord(record + 12, uint32_t(message.height));
  // The fifth word holds the reason for FailedMessage and bytesPerPixel for every other kind; the
  // encoder writes all fields without checking them.
  PutWord(record + 16, message.kind == FailedMessage ? uint32_t(message.failure) : uint32_t(message.bytesPerPixel));
}

std::optional<DecoderMessage> ParseDecoderMessage(const uint8_t *record, size_t size) {
  if (size != messageBytes || Word(record) != magic)
    return std::nullopt;
  DecoderMessage message;
  const uint32_t kind = Word(record + 4), last = Word(record + 16);
  message.width = int32_t(Word(record + 8));
  message.height = int32_t(Word(record + 12));
  switch (kind) {
  case SizeMessage:
  case DoneMessage:
  case RowsMessage:
    message.kind = DecoderMessageKind(kind);
    if (!SideFits(message.width) || !SideFits(message.height))
      return std::nullopt;
    message.bytesPerPixel = int32_t(last);
    // SizeMessage may announce 3 or 4 bytes a pixel, while DoneMessage and RowsMessage allow only
    // 3; a RowsMessage whose last word is 4 is refused.
    if (kind == SizeMessage ? (last != 3 && last != 4) : last != 3)
      return std::nullopt;
    return message;
  case FailedMessage:
    message.kind = FailedMessage;
    // Reason 0 (None) and anything at or past FailureCount are refused, and width and height are
    // zeroed whatever the record held.
    if (last == uint32_t(DecodeFailure::None) || last >= uint32_t(DecodeFailure::FailureCount))
      return std::nullopt;
    message.failure = DecodeFailure(last);
    message.width = message.height = 0;
    return message;
  default:
    return std::nullopt;
  }
}
