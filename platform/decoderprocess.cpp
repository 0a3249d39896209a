#include "platform/decoderprocess.h"

#include "platform/allocation.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QString decoderProgram; // empty: beside the running program
int runningDecoder = -1;

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int fd) : fd(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd >= 0)
      close(fd);
  }
};

DecodeFailure OpenFailure(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return DecodeFailure::NotFound;
  case EACCES:
  case EPERM:
    return DecodeFailure::NoPermission;
  case EISDIR:
    return DecodeFailure::NotAFile;
  case ENOMEM:
    return DecodeFailure::NoMemory;
  default:
    return DecodeFailure::Unreadable;
  }
}

// Moves fd to a number of 10 or more, so that putting the three descriptors at 3, 4 and 5
// in the child never overwrites one before it is moved.
int HighFd(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 10); }

int StartHelper(int file, int channel, int pixels) {
  const QByteArray program = QFile::encodeName(DecoderProgram());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, file, decoderFileFd);
  posix_spawn_file_actions_adddup2(&actions, channel, decoderChannelFd);
  posix_spawn_file_actions_adddup2(&actions, pixels, decoderPixelsFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, decoderPixelsFd + 1);
  char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
  pid_t pid = -1;
  const int started = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How a helper that ended without saying DoneMessage or FailedMessage ended.
DecodeFailure DeathReason(int status, bool endedHere) {
  if (WIFSIGNALED(status)) {
    switch (WTERMSIG(status)) {
    case SIGXCPU:
      return DecodeFailure::TooLong; // its processor time ran out
    case SIGBUS:
      return DecodeFailure::NoMemory; // the shared memory could not get a page
    case SIGKILL:
      return endedHere ? DecodeFailure::Cancelled : DecodeFailure::DecoderFailed;
    default:
      return DecodeFailure::DecoderFailed;
    }
  }
  return DecodeFailure::DecoderFailed;
}

void UnmapPicture(void *info) {
  auto *mapping = static_cast<std::pair<void *, size_t> *>(info);
  munmap(mapping->first, mapping->second);
  delete mapping;
}

// The finished picture: the memfd cut to exactly its rows, sealed, and mapped.
DecodedPicture MapPicture(int pixels, int width, int height) {
  const int64_t stride = PictureStride(width, 3);
  const size_t bytes = size_t(stride) * size_t(height);
  struct stat status {};
  if (fstat(pixels, &status) != 0 || status.st_size < int64_t(bytes))
    return {DecodeFailure::DecoderFailed, {}};
  if (ftruncate(pixels, off_t(bytes)) != 0) // frees the pages of a wider decoding beyond the rows
    return {DecodeFailure::DecoderFailed, {}};
  fcntl(pixels, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  if (!MayAllocate())
    return {DecodeFailure::NoMemory, {}}; // the mapping below, like any other picture
  void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, pixels, 0);
  if (mapped == MAP_FAILED)
    return {DecodeFailure::NoMemory, {}};
  auto *mapping = new std::pair<void *, size_t>(mapped, bytes);
  QImage picture(static_cast<uchar *>(mapped), width, height, qsizetype(stride), QImage::Format_RGB888, UnmapPicture,
                 mapping);
  if (picture.isNull()) {
    UnmapPicture(mapping);
    return {DecodeFailure::NoMemory, {}};
  }
  return {DecodeFailure::None, std::move(picture)};
}

// What the conversation with a running helper has come to.
struct Conversation {
  DecodeFailure failure = DecodeFailure::None; // said by the helper, or decided here
  bool done = false;                           // the helper said DoneMessage
  int width = 0, height = 0;
  int64_t deadline = 0; // wall clock in ms: a helper silent beyond it is ended
  uint8_t record[messageBytes] = {};
  size_t recordBytes = 0;
};

// Acts on one message; false when the helper must be ended.
bool Answer(Conversation &talk, const DecoderMessage &message, int channel, int pixels) {
  switch (message.kind) {
  case SizeMessage: {
    const int64_t bytes = PictureStride(message.width, message.bytesPerPixel) * message.height;
    const bool sized = ftruncate(pixels, off_t(bytes)) == 0 && fcntl(pixels, F_ADD_SEALS, F_SEAL_GROW) == 0;
    const char go = sized ? 1 : 0;
    if (!sized)
      talk.failure = DecodeFailure::NoMemory;
    talk.width = message.width;
    talk.height = message.height;
    talk.deadline = NowMs() + 1000 * (3 * DecoderCpuSeconds(message.width, message.height) + 30);
    return send(channel, &go, 1, MSG_NOSIGNAL) == 1 && sized;
  }
  case DoneMessage:
    if (message.width != talk.width || message.height != talk.height)
      return false; // a size it never asked the memory for
    talk.done = true;
    return true;
  case FailedMessage:
    talk.failure = message.failure;
    return true;
  }
  return false;
}

// Reads what the helper has said; false when it must be ended (nonsense, or too much).
bool Listen(Conversation &talk, int channel, int pixels, bool &closed) {
  for (;;) {
    const ssize_t got = recv(channel, talk.record + talk.recordBytes, messageBytes - talk.recordBytes, MSG_DONTWAIT);
    if (got == 0) {
      closed = true;
      return true;
    }
    if (got < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    talk.recordBytes += size_t(got);
    if (talk.recordBytes < messageBytes)
      continue;
    talk.recordBytes = 0;
    const std::optional<DecoderMessage> message = ParseDecoderMessage(talk.record, messageBytes);
    if (!message || talk.done || talk.failure != DecodeFailure::None || !Answer(talk, *message, channel, pixels))
      return false;
  }
}

// Ends the helper for good and collects it.
int EndHelper(int pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

DecodedPicture RunHelper(int file, int64_t fileSize, const DecodeWatcher &watcher) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return {DecodeFailure::DecoderMissing, {}};
  Fd ours(HighFd(pair[0])), theirs(HighFd(pair[1]));
  close(pair[0]);
  close(pair[1]);
  Fd pixels(memfd_create("zirf-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  Fd shared(HighFd(file));
  if (ours.fd < 0 || theirs.fd < 0 || pixels.fd < 0 || shared.fd < 0)
    return {DecodeFailure::Unreadable, {}};
  Fd highPixels(HighFd(pixels.fd));
  const int pid = StartHelper(shared.fd, theirs.fd, highPixels.fd);
  if (pid < 0)
    return {DecodeFailure::DecoderMissing, {}};
  runningDecoder = pid;
  close(theirs.fd);
  theirs.fd = -1;
  Conversation talk;
  // Before it names the size, a helper may already be decoding (a progressive JPEG is
  // decoded whole before its first row): it has the time of the largest picture. Its own
  // processor limit ends it sooner; this ends one that is stuck without using any.
  talk.deadline = NowMs() + 1000 * (3 * (headerCpuSeconds + DecoderCpuSeconds(32767, 32767)) + 30);
  bool closed = false, endedHere = false;
  int status = 0;
  for (;;) {
    pollfd wait{ours.fd, POLLIN, 0};
    poll(&wait, 1, 20);
    if (!Listen(talk, ours.fd, highPixels.fd, closed)) {
      status = EndHelper(pid);
      endedHere = true;
      if (talk.failure == DecodeFailure::None)
        talk.failure = DecodeFailure::DecoderFailed;
      break;
    }
    if (closed) { // it has ended, or is about to
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    const int64_t done = lseek(file, 0, SEEK_CUR); // the helper reads through the same open file
    if (!watcher(std::max<int64_t>(done, 0), fileSize)) {
      status = EndHelper(pid);
      endedHere = true;
      talk.failure = DecodeFailure::Cancelled;
      break;
    }
    if (NowMs() > talk.deadline) {
      status = EndHelper(pid);
      endedHere = true;
      talk.failure = DecodeFailure::TooLong;
      break;
    }
  }
  runningDecoder = -1;
  if (talk.failure != DecodeFailure::None)
    return {talk.failure, {}};
  if (!talk.done || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {DeathReason(status, endedHere), {}};
  return MapPicture(highPixels.fd, talk.width, talk.height);
}

} // namespace

DecodedPicture DecodePictureFile(const QString &path, const DecodeWatcher &watcher) {
  if (path.isEmpty())
    return {DecodeFailure::NotFound, {}};
  switch (PathKind(path)) {
  case PathMissing:
    return {DecodeFailure::NotFound, {}};
  case PathFolder:
  case PathOther:
    return {DecodeFailure::NotAFile, {}}; // a FIFO or a device is never opened, so nothing can block
  case PathFile:
    break;
  }
  // Not blocking: should a FIFO have taken the file's place since, opening it returns at once.
  Fd file(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd < 0)
    return {OpenFailure(errno), {}};
  struct stat status {};
  if (fstat(file.fd, &status) != 0)
    return {DecodeFailure::Unreadable, {}};
  if (!S_ISREG(status.st_mode))
    return {DecodeFailure::NotAFile, {}};
  return RunHelper(file.fd, int64_t(status.st_size), watcher);
}

void SetDecoderProgram(const QString &path) { decoderProgram = path; }

QString DecoderProgram() {
  if (!decoderProgram.isEmpty())
    return decoderProgram;
  return QCoreApplication::applicationDirPath() + "/zirf-decode";
}

int RunningDecoderId() { return runningDecoder; }
