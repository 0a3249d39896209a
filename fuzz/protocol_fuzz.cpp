// The helper's messages as the program reads them: any bytes, cut into records, give
// either no message or one whose fields are in range and that encodes back to its record.
#include "platform/decoderprotocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (size_t at = 0; at < size; at += messageBytes) {
    const size_t length = std::min(messageBytes, size - at);
    const std::optional<DecoderMessage> message = ParseDecoderMessage(data + at, length);
    if (!message)
      continue;
    if (length != messageBytes)
      std::abort(); // a part of a record is never a message
    if (message->kind != FailedMessage &&
        (message->width < 1 || message->width > 32767 || message->height < 1 || message->height > 32767 ||
         (message->bytesPerPixel != 3 && message->bytesPerPixel != 4)))
      std::abort();
    if (message->kind == FailedMessage &&
        (message->failure == DecodeFailure::None || message->failure >= DecodeFailure::FailureCount))
      std::abort();
    uint8_t again[messageBytes];
    EncodeDecoderMessage(*message, again);
    const std::optional<DecoderMessage> reread = ParseDecoderMessage(again, messageBytes);
    if (!reread || reread->kind != message->kind || reread->width != message->width ||
        reread->height != message->height || reread->failure != message->failure)
      std::abort();
  }
  return 0;
}
