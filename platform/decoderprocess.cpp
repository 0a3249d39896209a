#include "platform/decoderprocess.h"

#include "platform/allocation.h"
#include "platform/rowmover.h"
#include "platform/sanitizer.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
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
#include <time.h>
#include <unistd.h>
#include <vector>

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
  case EMFILE:
  case ENFILE:
    return DecodeFailure::TooManyFiles;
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

// The helper's environment: empty, for nothing of the user's session (LD_PRELOAD, Qt's
// settings) reaches the process that reads untrusted bytes. A sanitizer build passes on
// the sanitizers' own options, which its tests set.
std::vector<QByteArray> HelperEnvironment() {
  std::vector<QByteArray> variables;
#ifdef ZIRF_ADDRESS_SANITIZER
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (qEnvironmentVariableIsSet(name))
      variables.push_back(QByteArray(name) + "=" + qgetenv(name));
#endif
  return variables;
}

// Starts the helper with the file, the socket and the pixels at 3, 4 and 5, standard input
// and output on /dev/null, the folder / and no other descriptor. Its standard error is
// /dev/null as well, so that nothing it writes reaches the user's terminal; a sanitizer
// build leaves it on the program's, where the sanitizers' reports belong.
int StartHelper(int file, int channel, int pixels) {
  const QByteArray program = QFile::encodeName(DecoderProgram());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#ifndef ZIRF_ADDRESS_SANITIZER
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#endif
  posix_spawn_file_actions_adddup2(&actions, file, decoderFileFd);
  posix_spawn_file_actions_adddup2(&actions, channel, decoderChannelFd);
  posix_spawn_file_actions_adddup2(&actions, pixels, decoderPixelsFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, decoderPixelsFd + 1);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  const std::vector<QByteArray> variables = HelperEnvironment();
  std::vector<char *> environment;
  for (const QByteArray &variable : variables)
    environment.push_back(const_cast<char *>(variable.constData()));
  environment.push_back(nullptr);
  char *const argv[] = {const_cast<char *>(program.constData()), nullptr};
  pid_t pid = -1;
  const int started = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started == EMFILE || started == ENFILE)
    return -2;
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
  // Every page mapped at once: the picture is read whole right away, as it moves into the
  // program's own memory, and one call costs far less than a fault for every 4 KiB.
  void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, pixels, 0);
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
  int width = 0, height = 0, bytesPerPixel = 0;
  int rowsDone = 0;     // the rows the helper has said are finished
  int64_t deadline = 0; // wall clock in ms: a helper silent beyond it is ended
  int heard = 0;        // messages so far
  uint8_t record[messageBytes] = {};
  size_t recordBytes = 0;
  RowMover rows; // ended with the conversation
};

// Acts on one message; false when the helper must be ended.
bool Answer(Conversation &talk, const DecoderMessage &message, int channel, int pixels) {
  ++talk.heard;
  switch (message.kind) {
  case SizeMessage: {
    const int64_t bytes = PictureStride(message.width, message.bytesPerPixel) * message.height;
    // Rows of three bytes are read out while the helper runs: it may then not shrink the
    // memory either. A wider picture's memory is cut to its narrowed rows at the end.
    const int seals = message.bytesPerPixel == 3 ? F_SEAL_GROW | F_SEAL_SHRINK : F_SEAL_GROW;
    const bool sized = ftruncate(pixels, off_t(bytes)) == 0 && fcntl(pixels, F_ADD_SEALS, seals) == 0 &&
                       talk.rows.Start(pixels, message.width, message.height, message.bytesPerPixel);
    const char go = sized ? 1 : 0;
    if (!sized)
      talk.failure = DecodeFailure::NoMemory;
    talk.width = message.width;
    talk.height = message.height;
    talk.bytesPerPixel = message.bytesPerPixel;
    talk.deadline = NowMs() + 1000 * (3 * DecoderCpuSeconds(message.width, message.height) + 30);
    return send(channel, &go, 1, MSG_NOSIGNAL) == 1 && sized;
  }
  case DoneMessage:
    if (message.width != talk.width || message.height != talk.height)
      return false; // a size it never asked the memory for
    talk.done = true;
    talk.rows.RowsDone(talk.height); // the last rows move while the helper ends
    return true;
  case RowsMessage:
    // Only rows of three bytes, of the size asked for, never fewer than said before.
    if (talk.bytesPerPixel != 3 || message.width != talk.width || message.height > talk.height ||
        message.height < talk.rowsDone)
      return false;
    talk.rowsDone = message.height;
    talk.rows.RowsDone(message.height);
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

// Helpers ended here that had not gone within the bound below (stuck in the kernel, on a
// file system that does not answer): collected whenever the next one starts.
std::vector<int> strays;

// Collects the helper if it has ended, waiting up to ms for it; false when it has not.
bool Collected(int pid, int &status, int64_t ms) {
  const int64_t until = NowMs() + ms;
  for (;;) {
    const int got = waitpid(pid, &status, WNOHANG);
    if (got == pid)
      return true;
    if (got < 0 && errno != EINTR) {
      status = SIGKILL; // not ours to collect any more: taken as ended
      return true;
    }
    if (NowMs() >= until)
      return false;
    usleep(2000);
  }
}

// Ends the helper for good and collects it, within a bound: the window never waits on it.
int EndHelper(int pid) {
  kill(pid, SIGKILL);
  int status = SIGKILL;
  if (!Collected(pid, status, 2000))
    strays.push_back(pid);
  return status;
}

void CollectStrays() {
  std::erase_if(strays, [](int pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

// The processor time the helper has used, in ms; -1 when it cannot be read.
int64_t HelperCpuMs(int pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
    return -1;
  return int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// Why a descriptor could not be made.
DecodeFailure DescriptorFailure(int error) {
  return error == EMFILE || error == ENFILE ? DecodeFailure::TooManyFiles
         : error == ENOMEM                  ? DecodeFailure::NoMemory
                                            : DecodeFailure::Unreadable;
}

// After the helper's end of the socket closes, the time it has to end of itself.
constexpr int64_t graceMs = 1000;
// A silent helper that uses no processor time and reads nothing for this long is stuck.
constexpr int64_t stallMs = 10'000;

DecodedPicture RunHelper(int file, int64_t fileSize, const DecodeWatcher &watcher) {
  CollectStrays();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return {DescriptorFailure(errno), {}};
  Fd ours(HighFd(pair[0])), theirs(HighFd(pair[1]));
  const int moveError = errno;
  close(pair[0]);
  close(pair[1]);
  if (ours.fd < 0 || theirs.fd < 0)
    return {DescriptorFailure(moveError), {}};
  Fd pixels(memfd_create("zirf-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (pixels.fd < 0)
    return {DescriptorFailure(errno), {}};
  Fd shared(HighFd(file)), highPixels(HighFd(pixels.fd));
  if (shared.fd < 0 || highPixels.fd < 0)
    return {DescriptorFailure(errno), {}};
  const int pid = StartHelper(shared.fd, theirs.fd, highPixels.fd);
  if (pid == -2)
    return {DecodeFailure::TooManyFiles, {}};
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
  int64_t closedAt = -1, stirredAt = NowMs(), cpuMs = HelperCpuMs(pid), position = 0;
  int heard = 0;
  int status = 0;
  for (;;) {
    if (!closed) {
      pollfd wait{ours.fd, POLLIN, 0};
      poll(&wait, 1, 20);
      if (!Listen(talk, ours.fd, highPixels.fd, closed)) {
        status = EndHelper(pid);
        endedHere = true;
        if (talk.failure == DecodeFailure::None)
          talk.failure = DecodeFailure::DecoderFailed;
        break;
      }
      if (closed)
        closedAt = NowMs();
    }
    if (closed) { // it has ended, or is about to: it has a short grace, then it is ended
      if (Collected(pid, status, 20))
        break;
      if (NowMs() - closedAt > graceMs) {
        status = EndHelper(pid);
        endedHere = true;
        if (talk.failure == DecodeFailure::None)
          talk.failure = DecodeFailure::DecoderFailed;
        break;
      }
    }
    const int64_t done = lseek(file, 0, SEEK_CUR); // the helper reads through the same open file
    if (!watcher(std::max<int64_t>(done, 0), fileSize)) {
      status = EndHelper(pid);
      endedHere = true;
      talk.failure = DecodeFailure::Cancelled;
      break;
    }
    const int64_t now = NowMs(), cpu = HelperCpuMs(pid);
    if (cpu != cpuMs || done != position || talk.heard != heard) {
      stirredAt = now;
      cpuMs = cpu;
      position = done;
      heard = talk.heard;
    }
    if (now > talk.deadline || now - stirredAt > stallMs) {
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
  if (talk.rows.Moving()) {
    QImage moved = talk.rows.Finish();
    if (moved.isNull())
      return {DecodeFailure::DecoderFailed, {}}; // rows the helper said it wrote were not there
    return {DecodeFailure::None, std::move(moved)};
  }
  talk.rows.End(); // every row is there: its pages are made
  return MapPicture(highPixels.fd, talk.width, talk.height);
}

} // namespace

// Why nothing usable is at path, by the error of looking it up.
DecodeFailure LookupFailure(int error, const QString &path) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    // Names reach the program as text: bytes that are not UTF-8 came through as U+FFFD,
    // and no file has the name they now spell.
    return path.contains(QChar::ReplacementCharacter) ? DecodeFailure::BadName : DecodeFailure::NotFound;
  case ENAMETOOLONG:
    return DecodeFailure::NameTooLong;
  default:
    return OpenFailure(error);
  }
}

DecodedPicture DecodePictureFile(const QString &path, const DecodeWatcher &watcher) {
  if (path.isEmpty())
    return {DecodeFailure::NotFound, {}};
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  if (stat(name.constData(), &status) != 0)
    return {LookupFailure(errno, path), {}};
  if (!S_ISREG(status.st_mode))
    return {DecodeFailure::NotAFile, {}}; // a FIFO or a device is never opened, so nothing can block
  // Not blocking: should a FIFO have taken the file's place since, opening it returns at once.
  Fd file(open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd < 0)
    return {LookupFailure(errno, path), {}};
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
