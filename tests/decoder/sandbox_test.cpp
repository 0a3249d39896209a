// The helper holds when a picture has taken it over: everything that could reach outside
// its process is refused, and where its filter cannot be installed it decodes nothing.
#include "image/openimage.h"
#include "platform/decoderprocess.h"
#include "platform/sanitizer.h"
#include "tests/image/hostilefiles.h"
#include "tests/support/apptest.h"

#include <QImage>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using DecoderSandbox = AppTest;

#ifdef ZIRF_ADDRESS_SANITIZER
constexpr bool pipesAllowed = true; // the sanitizers' runtime needs them
#else
constexpr bool pipesAllowed = false;
#endif

// Another process of the same user (and, when the tests run as root, of root): a child
// that waits to be ended.
struct Bystander {
  pid_t pid = fork();
  Bystander() {
    if (pid == 0) {
      for (;;)
        pause();
    }
  }
  ~Bystander() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  bool Alive() const { return waitpid(pid, nullptr, WNOHANG) == 0; }
  rlimit FileSizeLimit() const {
    rlimit limit{};
    prlimit(pid, RLIMIT_FSIZE, nullptr, &limit);
    return limit;
  }
};

} // namespace

TEST_F(DecoderSandbox, EverythingThatReachesOutsideIsRefused) {
  Bystander other;
  ASSERT_GT(other.pid, 0);
  const rlimit limitBefore = other.FileSizeLimit();
  const QString program = DecoderProgram();
  SetDecoderProgram(ZIRF_TAKEOVER_PROGRAM);
  const QString path = TempPath("attempt");
  for (const char *attempt : {"open", "stat", "socket", "prlimit", "raise-limit", "kill", "ptrace", "execve", "fork",
                              "clone", "mkdir", "chdir", "write-elsewhere", "pwrite-elsewhere", "mprotect-exec", "mmap-exec",
                              "fcntl-signal", "pipe", "environment", "descriptors"}) {
    SCOPED_TRACE(attempt);
    WriteBytes(path, QByteArray(attempt) + " " + QByteArray::number(other.pid));
    const DecodedPicture answer = DecodePictureFile(path, [](int64_t, int64_t) { return true; });
    ASSERT_EQ(answer.failure, DecodeFailure::None);
    ASSERT_EQ(answer.picture.size(), QSize(1, 1));
    const bool expectRefused = std::string_view(attempt) != "pipe" || !pipesAllowed;
    EXPECT_EQ(qRed(answer.picture.pixel(0, 0)), expectRefused ? 1 : 2)
        << "error " << qGreen(answer.picture.pixel(0, 0));
  }
  SetDecoderProgram(program);
  EXPECT_TRUE(other.Alive());
  const rlimit limitAfter = other.FileSizeLimit();
  EXPECT_EQ(limitAfter.rlim_cur, limitBefore.rlim_cur);
  EXPECT_EQ(limitAfter.rlim_max, limitBefore.rlim_max);
  struct stat status {};
  EXPECT_NE(stat("/tmp/zirf-takeover", &status), 0);
}

// Where the filter cannot be installed the helper reads nothing and says why.
TEST_F(DecoderSandbox, WithoutItsFilterTheHelperDecodesNothing) {
  const QString path = WritePicture(PatternPicture(20, 10), "fine.png");
  StartWorkedPicture();
  const ProgramState before = TakeProgramState();
  const QString program = DecoderProgram();
  SetDecoderProgram(ZIRF_UNFILTERED_PROGRAM);
  ScriptDialogs({OpenWarning(path, "the decoder could not be closed in")});
  OpenImage(path);
  SetDecoderProgram(program);
  EXPECT_TRUE(TakeProgramState() == before);
  EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
}
