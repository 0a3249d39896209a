#include "platform/files.h"

#include <QFile>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/stat.h>

PathKindValue PathKind(const QString &path) {
  struct stat info;
  if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &info) != 0)
    return PathMissing;
  if (S_ISREG(info.st_mode))
    return PathFile;
  if (S_ISDIR(info.st_mode))
    return PathFolder;
  return PathOther;
}

bool BufferSink::Write(const void *data, size_t size) {
  const uint8_t *bytesIn = static_cast<const uint8_t *>(data);
  bytes.insert(bytes.end(), bytesIn, bytesIn + size);
  return true;
}

namespace {

// Bytes between two requests to start writing to the disk: small enough that a file of a
// few megabytes (a map's text) is mostly on the disk when its last bytes are written.
constexpr qint64 writebackStep = 1 << 20;

// Writes through a QSaveFile and remembers the first short write: QSaveFile::commit
// alone does not notice a write cut short (by a file-size limit, say).
//
// Every writebackStep bytes it asks the system to start putting what was written so far
// on the disk, without waiting: the disk then works while the writer makes the next bytes,
// and the sync at commit has less left to wait for. The sync itself stays.
class SaveFileSink : public ByteSink {
public:
  explicit SaveFileSink(QSaveFile &file) : file(file) {}
  bool Write(const void *data, size_t size) override {
    const char *at = static_cast<const char *>(data);
    while (ok && size > 0) {
      const qint64 written = file.write(at, qint64(size));
      if (written <= 0)
        ok = false;
      else {
        at += written;
        size -= size_t(written);
        total += written;
      }
    }
    if (ok && total - startedUpTo >= writebackStep)
      StartWriteback();
    return ok;
  }
  bool ok = true;

private:
  void StartWriteback() {
#ifdef __linux__
    sync_file_range(file.handle(), startedUpTo, total - startedUpTo, SYNC_FILE_RANGE_WRITE);
#endif
    startedUpTo = total; // a refusal only means the sync at commit does all the work
  }

  QSaveFile &file;
  qint64 total = 0;       // bytes written
  qint64 startedUpTo = 0; // bytes before this were handed to StartWriteback
};
} // namespace

bool WriteFileSafely(const QString &path, const std::function<bool(ByteSink &)> &writer) {
  if (PathKind(path) == PathFolder || PathKind(path) == PathOther)
    return false;
  QSaveFile file(path);
  // Unbuffered: every write goes straight to the file, not first through a copy in Qt's buffer.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return false;
  SaveFileSink sink(file);
  if (!writer(sink) || !sink.ok || !file.flush()) {
    file.cancelWriting();
    file.commit(); // with writing cancelled, this only removes the temporary file
    return false;
  }
  return file.commit(); // syncs the file to the disk before it takes the place of path
}
