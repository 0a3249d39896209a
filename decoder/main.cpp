// zirf-decode: ZIRF's picture decoder, started by the program for every picture it opens
// (see platform/decoderprotocol.h). It reads only the file it is handed, under limits
// set before it reads a byte of it.
#include "decoder/channel.h"
#include "decoder/decodefile.h"
#include "decoder/sandbox.h"

#include <QImageReader>
#include <csignal>
#include <new>
#include <unistd.h>

#ifdef ZIRF_TAKEOVER_HOOK
// A test build: what a picture that took over the decoder would try once it is closed in.
void TakeOver(ByteWindow &file);
#endif

int main() {
  signal(SIGPIPE, SIG_IGN);
  // Qt looks for its reader plugins once; it does so here, before files can no longer be opened.
  QImageReader::supportedImageFormats();
  ByteWindow file(decoderFileFd); // its length is taken while the descriptor may still be asked
  if (!EnterSandbox()) {
    SendFailure(DecodeFailure::NotClosedIn);
    _exit(0);
  }
#ifdef ZIRF_TAKEOVER_HOOK
  TakeOver(file);
#endif
  DecodeFailure failure;
  try {
    failure = DecodeFile(file);
  } catch (const std::bad_alloc &) {
    failure = DecodeFailure::NoMemory;
  }
  if (failure != DecodeFailure::None)
    SendFailure(failure);
  _exit(0);
}
