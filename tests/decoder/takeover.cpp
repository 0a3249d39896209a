// A test build of the helper with a hook: once it is closed in, it does what a picture that
// took over a decoder would try, named by the file it is handed ("<attempt> <pid>"), and
// answers with a picture of one pixel: red 1 when the attempt was refused, 2 when it
// worked; green the error number.
#include "decoder/channel.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace {

// True when the attempt was refused.
bool Refused(const QByteArray &attempt, pid_t other) {
  if (attempt == "open")
    return open("/etc/passwd", O_RDONLY) < 0 && syscall(SYS_openat, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY) < 0;
  if (attempt == "stat") {
    struct stat status {};
    return stat("/etc/passwd", &status) != 0;
  }
  if (attempt == "socket")
    return socket(AF_UNIX, SOCK_STREAM, 0) < 0 && socket(AF_INET, SOCK_DGRAM, 0) < 0;
  if (attempt == "prlimit") {
    const rlimit one{1, 1};
    return prlimit(other, RLIMIT_FSIZE, &one, nullptr) != 0;
  }
  if (attempt == "raise-limit") {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    return setrlimit(RLIMIT_CPU, &unlimited) != 0;
  }
  if (attempt == "kill")
    return kill(other, SIGKILL) != 0;
  if (attempt == "ptrace")
    return ptrace(PTRACE_ATTACH, other, nullptr, nullptr) != 0;
  if (attempt == "execve") {
    execl("/bin/true", "true", nullptr);
    return true; // only a failed execve returns
  }
  if (attempt == "fork") {
    const pid_t child = fork();
    if (child == 0)
      _exit(0);
    return child < 0;
  }
  if (attempt == "clone") {
    const long child = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (child == 0)
      _exit(0);
    return child < 0;
  }
  if (attempt == "mkdir")
    return mkdir("/tmp/zirf-takeover", 0700) != 0;
  if (attempt == "chdir")
    return chdir("/tmp") != 0;
  if (attempt == "write-elsewhere")
    return write(9, "x", 1) < 0 && dup(decoderChannelFd) < 0;
  if (attempt == "pwrite-elsewhere") // only the picture's memory may be written at an offset
    return pwrite(STDERR_FILENO, "x", 1, 0) < 0 && errno == EPERM;
  if (attempt == "mprotect-exec") {
    void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page != MAP_FAILED && mprotect(page, 4096, PROT_READ | PROT_EXEC) != 0;
  }
  if (attempt == "mmap-exec")
    return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED;
  if (attempt == "fcntl-signal")
    return fcntl(decoderChannelFd, F_SETOWN, other) < 0 && fcntl(decoderChannelFd, F_SETSIG, SIGKILL) < 0 &&
           fcntl(decoderChannelFd, F_SETFL, O_ASYNC) < 0;
  if (attempt == "pipe") {
    int ends[2];
    return pipe(ends) != 0;
  }
  // What it was given: nothing in its environment but a sanitizer's options, and no
  // descriptor beyond 0..5, of which 0 and 1 are /dev/null.
  if (attempt == "environment") {
    for (char **variable = environ; *variable; ++variable)
      if (!QByteArray(*variable).contains("SAN_OPTIONS="))
        return false;
    return true;
  }
  if (attempt == "descriptors") {
    for (int fd = decoderPixelsFd + 1; fd < 1024; ++fd)
      if (fcntl(fd, F_GETFD) >= 0)
        return false;
    struct stat in {}, out {}; // by the call itself: the C library's fstat takes a path
    return syscall(SYS_fstat, 0, &in) == 0 && syscall(SYS_fstat, 1, &out) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == makedev(1, 3) &&
           S_ISCHR(out.st_mode) && out.st_rdev == makedev(1, 3);
  }
  return false;
}

} // namespace

void TakeOver(ByteWindow &file) {
  const QByteArrayView text = file.From(0);
  const QList<QByteArray> words = QByteArray(text.data(), text.size()).trimmed().split(' ');
  const pid_t other = words.size() > 1 ? pid_t(words[1].toInt()) : 0;
  errno = 0;
  const bool refused = Refused(words.value(0), other);
  const int error = errno;
  DecodeFailure failure;
  uint8_t *pixel = RequestPixels(1, 1, 3, failure);
  if (!pixel)
    _exit(1);
  pixel[0] = refused ? 1 : 2;
  pixel[1] = uint8_t(error);
  SendDone(1, 1);
  _exit(0);
}
