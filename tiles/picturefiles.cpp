/*
 * Moves pictures between files or the standard streams and the image slots. ReadPicture copies
 * standard input into a memory file when needed, decodes through DecodePictureFile with progress
 * counted in thousandths, and adopts the result into a slot. WriteOutput is the way out for every
 * written file: it opens and closes the progress, sends the writer to standard output through
 * DescriptorSink or a named path to WriteFileSafely, and prints any failure. ChosenFormat settles
 * PNG or BMP for WritePicture.
 */
#include "tiles/picturefiles.h"

#include "image/bmpwriter.h"
#include "image/failurereason.h"
#include "image/pngwriter.h"
#include "platform/decoderprocess.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "platform/pathtext.h"
#include "platform/progress.h"
#include "tiles/messages.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Standard input copied into a file in memory, so that the helper gets a regular file as
// it does for every picture; -1 when that failed.
int StandardInputAsFile() {
  // MFD_CLOEXEC: the descriptor does not survive an exec.
  const int file = memfd_create("zirf-tiles-input", MFD_CLOEXEC);
  if (file < 0)
    return -1;
  // One 64 KiB block, static so it stays off the stack, reused by each call.
  static char block[1 << 16];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    // Zero bytes read is the end of input: the whole stream is now in the file.
    if (got == 0)
      return file;
    // An interrupted read is retried; any other read error or a short write closes the file and
    // gives -1.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 || write(file, block, size_t(got)) != got)
      break;
  }
  close(file);
  return -1;
}

// Hands bytes straight to a descriptor.
class DescriptorSink : public ByteSink {
public:
  explicit DescriptorSink(int descriptor) : descriptor(descriptor) {}
  bool Write(const void *data, size_t size) override {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
      // write may take fewer bytes than asked, so the loop advances by what was taken; a return of
      // 0 counts as failure, so the loop cannot spin forever.
      const ssize_t put = write(descriptor, bytes, size);
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        return false;
      bytes += put;
      size -= size_t(put);
    }
    return true;
  }

private:
  int descriptor;
};

} // namespace

bool ReadPicture(int slot, const QString &path) {
  const QString shown = path == "-" ? "standard input" : QFileInfo(path).fileName();
  QString readable = path;
  int copied = -1;
  if (path == "-") {
    copied = StandardInputAsFile();
    if (copied < 0) {
      Complain("could not open standard input: " + FailureReasonText(DecodeFailure::Unreadable));
      return false;
    }
    // The decoder gets a path naming the memory file through this process's own descriptors, so
    // standard input is read like any picture file.
    readable = "/proc/self/fd/" + QString::number(copied);
  }
  BeginProgress("Opening", "Opening " + shown + "…", 1000, false);
  DecodedPicture decoded = DecodePictureFile(
      readable, [](int64_t done, int64_t total) { return AdvanceProgress(total > 0 ? done * 1000 / total : 0); });
  EndProgress();
  // The memory file is closed after decoding, on failure as well as success.
  if (copied >= 0)
    close(copied);
  if (decoded.failure != DecodeFailure::None) {
    Complain("could not open " + FileName(path) + ": " + FailureReasonText(decoded.failure));
    return false;
  }
  AdoptImage(slot, std::move(decoded.picture)); // in the program's own memory already, or moved there
  return true;
}

std::optional<PictureFormat> ChosenFormat(const QString &path, PictureFormat format) {
  if (format != PictureFormat::ByName)
    return format;
  // The extension counts only for a named path; "-" falls through to nothing, so standard output
  // needs --format.
  if (path != "-" && HasExtension(path, "PNG"))
    return PictureFormat::Png;
  if (path != "-" && HasExtension(path, "BMP"))
    return PictureFormat::Bmp;
  return std::nullopt;
}

bool WriteOutput(const QString &path, const QString &progressText, int64_t progressTotal,
                 const std::function<bool(ByteSink &)> &writer) {
  BeginProgress("Saving", progressText, progressTotal, false);
  bool written = false;
  if (path == "-") {
    DescriptorSink sink(STDOUT_FILENO);
    written = writer(sink);
  } else {
    written = WriteFileSafely(path, writer);
  }
  EndProgress();
  if (!written)
    Complain(path == "-" ? QString("could not write to standard output")
                         : "could not write " + FileName(path) + "; any file that was already there is unchanged");
  return written;
}

bool WritePicture(int slot, const QString &path, PictureFormat format) {
  // Any result other than PNG, nothing included, writes BMP; main's check finds a format before
  // this runs.
  const bool png = ChosenFormat(path, format) == PictureFormat::Png;
  const QString shown = path == "-" ? "standard output" : QFileInfo(path).fileName();
  // The progress total is the picture's height in rows.
  return WriteOutput(path, "Saving " + shown + "…", ImageHeight(slot),
                     [slot, png](ByteSink &sink) { return png ? WritePng(sink, slot) : WriteBmp(sink, slot); });
}
