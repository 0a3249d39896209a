// The helper's decoding in this process, where the sanitizers see it: any bytes as the
// file at descriptor 3, with the program's side of the conversation played here (every
// size is granted). A success has said DoneMessage with sides in range; nothing crashes.
// The limits of the real helper are left out: libFuzzer's -rss_limit_mb and -malloc_limit_mb
// stand in for them (scripts/fuzz.sh).
#include "decoder/channel.h"
#include "decoder/decodefile.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int programEnd = -1; // the program's end of the socket pair
constexpr off_t pixelBytes = off_t(32767) * 32767 * 4 + 65536;
} // namespace

// The real helper raises its limits here; in this process there are none to raise.
void AllowPicture(int, int) {}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Every descriptor is made at 10 or above first, so that putting three of them at 3, 4
  // and 5 never overwrites another.
  const auto high = [](int fd) { return fcntl(fd, F_DUPFD, 10); };
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    std::abort();
  programEnd = high(pair[0]);
  const int helperEnd = high(pair[1]), file = high(memfd_create("file", 0)), pixels = high(memfd_create("pixels", 0));
  if (programEnd < 0 || helperEnd < 0 || file < 0 || pixels < 0 || dup2(helperEnd, decoderChannelFd) < 0 ||
      dup2(file, decoderFileFd) < 0 || dup2(pixels, decoderPixelsFd) < 0)
    std::abort();
  fcntl(programEnd, F_SETFL, O_NONBLOCK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The file: exactly the input, read from its start.
  if (ftruncate(decoderFileFd, 0) != 0 || pwrite(decoderFileFd, data, size, 0) != ssize_t(size) ||
      lseek(decoderFileFd, 0, SEEK_SET) != 0)
    std::abort();
  // Fresh pixels, large enough for any size asked: pages cost only once written.
  if (ftruncate(decoderPixelsFd, 0) != 0 || ftruncate(decoderPixelsFd, pixelBytes) != 0)
    std::abort();
  const char go = 1;
  if (write(programEnd, &go, 1) != 1)
    std::abort();
  ByteWindow file(decoderFileFd);
  const DecodeFailure failure = DecodeFile(file);
  ForgetPixels();
  // What the helper said; the grant it did not take is drained from its side.
  uint8_t record[messageBytes];
  bool done = false;
  for (ssize_t got; (got = read(programEnd, record, messageBytes)) == ssize_t(messageBytes);) {
    const std::optional<DecoderMessage> message = ParseDecoderMessage(record, messageBytes);
    if (!message)
      std::abort();
    done = done || message->kind == DoneMessage;
  }
  char left;
  fcntl(decoderChannelFd, F_SETFL, O_NONBLOCK);
  while (read(decoderChannelFd, &left, 1) == 1) {
  }
  fcntl(decoderChannelFd, F_SETFL, 0);
  if ((failure == DecodeFailure::None) != done)
    std::abort();
  return 0;
}
