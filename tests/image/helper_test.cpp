// The picture decoder runs in a helper process: whatever happens to it (a crash, a kill,
// a cancel, a missing program, memory running short) is a failed open with a reason, and
// the picture, its map and every setting stay as they were.
#include "image/decode.h"
#include "image/openimage.h"
#include "platform/decoderprocess.h"
#include "platform/events.h"
#include "platform/progress.h"
#include "platform/ui_widgets.h"
#include "tests/image/hostilefiles.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMainWindow>
#include <QPushButton>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using DecoderHelper = AppTest;

// A picture that takes the helper a while: an uncompressed BMP of 36 MB.
QString LargeBmp(const QString &path) {
  WriteBytes(path, Encoded(PatternPicture(4000, 3000), "BMP"));
  return path;
}

} // namespace

// SIGKILL and SIGSEGV delivered to the helper while it reads: the open fails and says so.
TEST_F(DecoderHelper, AHelperKilledMidDecodeIsAFailedOpen) {
  const QString path = LargeBmp(TempPath("large.bmp"));
  // In the sanitizer run the helper would report the SIGSEGV sent to it as its own fault.
  const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
  qputenv("ASAN_OPTIONS", sanitizerOptions + ":handle_segv=0");
  for (const int signal : {SIGKILL, SIGSEGV}) {
    SCOPED_TRACE(signal);
    StartWorkedPicture();
    const ProgramState before = TakeProgramState();
    bool sent = false;
    // Every look at the clock is a moment at which the open checks on the helper.
    SetProgressClock([&] {
      const int pid = RunningDecoderId();
      if (!sent && pid > 0 && HelperPosition(pid) > 0) {
        kill(pid, signal);
        sent = true;
      }
      return int64_t(0);
    });
    ScriptDialogs({OpenWarning(path, "the picture decoder failed on it")});
    OpenImage(path);
    EXPECT_TRUE(sent) << "the helper finished before it could be ended";
    EXPECT_TRUE(TakeProgramState() == before);
    EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
  }
  qputenv("ASAN_OPTIONS", sanitizerOptions);
}

// Cancel in the progress window, and the main window's close box, end the open at once
// without a warning; the close event stays for the loop, which then ends the program.
TEST_F(DecoderHelper, CancelAndTheCloseBoxEndTheOpen) {
  const QString path = LargeBmp(TempPath("large.bmp"));
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    StartWorkedPicture();
    const ProgramState before = TakeProgramState();
    ClearEvents();
    int64_t now = 0;
    bool acted = false, dialogSeen = false;
    SetProgressClock([&] {
      now += 300; // the progress window comes up at the second look
      const int pid = RunningDecoderId();
      QPushButton *cancel = nullptr;
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "progressDialog" && widget->isVisible())
          cancel = widget->findChild<QPushButton *>("progressCancel");
      dialogSeen = dialogSeen || cancel != nullptr;
      if (!acted && pid > 0 && HelperPosition(pid) > 0 && cancel) {
        acted = true;
        if (closeBox)
          MainWindowWidget()->close(); // the window posts its close event
        else
          cancel->click();
      }
      return now;
    });
    OpenImage(path);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(TakeProgramState() == before);
    Event event;
    EXPECT_EQ(TakeEvent(event) && event.kind == CloseEvent, closeBox);
    ClearEvents();
  }
}

TEST_F(DecoderHelper, AMissingHelperIsAFailedOpen) {
  const QString path = WritePicture(PatternPicture(20, 10), "fine.png");
  StartWorkedPicture();
  const ProgramState before = TakeProgramState();
  const QString program = DecoderProgram();
  SetDecoderProgram(TempPath("no-such-program"));
  ScriptDialogs({OpenWarning(path, "the picture decoder (zirf-decode) could not be started")});
  OpenImage(path);
  SetDecoderProgram(program);
  EXPECT_TRUE(TakeProgramState() == before);
}

// Under a limit on the program's address space, as `prlimit --as` sets, a large honest
// GIF and PNG either open or fail for want of memory: never a signal, never a crash.
TEST_F(DecoderHelper, UnderAnAddressSpaceLimitLargePicturesOpenOrFailForMemory) {
  const QString gif = TempPath("large.gif"), png = TempPath("large.png");
  WriteBytes(gif, PlainGif(6000, 6000));
  QImage plain(6000, 6000, QImage::Format_RGB888);
  plain.fill(qRgb(10, 200, 30));
  WriteBytes(png, Encoded(plain, "PNG"));
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t inUse = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
  for (const QString &path : {gif, png})
    for (const rlim_t spare : {rlim_t(64) << 20, rlim_t(2) << 30}) { // too little for 108 MB of pixels; enough
      SCOPED_TRACE(path.toStdString() + ", " + std::to_string(spare >> 20) + " MB to spare");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const rlimit limit{inUse + spare, inUse + spare};
        setrlimit(RLIMIT_AS, &limit);
        const bool opened = DecodeImageFile(77, path, 24);
        _exit(opened ? 0 : LastDecodeFailure() == DecodeFailure::NoMemory ? 1 : 2);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), spare > (rlim_t(1) << 30) ? 0 : 1) << "0: opened, 1: memory, 2: another reason";
    }
}

// Qt's allocation limit for its image readers, set as small as it goes in the program's
// own process and environment, holds back nothing the helper decodes: pictures many times
// larger than it open (their pixels live in the helper's shared memory), and a hostile
// file is still refused for its own reason.
TEST_F(DecoderHelper, QtsAllocationLimitInTheProgramNeitherRefusesNorLetsThrough) {
  const QByteArray environment = qgetenv("QT_IMAGEIO_MAXALLOC");
  const int limit = QImageReader::allocationLimit();
  qputenv("QT_IMAGEIO_MAXALLOC", "1");
  QImageReader::setAllocationLimit(1); // megabytes
  const QImage pattern = PatternPicture(3000, 2000); // 18 MB of pixels
  for (const char *format : {"BMP", "PNG", "JPEG", "GIF"}) {
    SCOPED_TRACE(format);
    const QString path = TempPath(QString("large.") + format);
    WriteBytes(path, std::string_view(format) == "GIF" ? PlainGif(3000, 2000) : Encoded(pattern, format));
    ASSERT_TRUE(QImageReader(path).read().isNull()); // Qt refuses it in this process
    StartWorkedPicture();
    OpenImage(path);
    EXPECT_EQ(WorkPicture().size(), QSize(3000, 2000));
    if (std::string_view(format) == "BMP" || std::string_view(format) == "PNG") {
      EXPECT_EQ(WorkPicture().pixel(2999, 1999), pattern.pixel(2999, 1999));
    }
  }
  const QString lie = TempPath("lie.jpg");
  QImage plain(64, 64, QImage::Format_RGB888);
  plain.fill(qRgb(40, 90, 200));
  WriteBytes(lie, JpegClaiming(Encoded(plain, "JPEG", false, 0, true), 32767, 32767));
  StartWorkedPicture();
  const ProgramState before = TakeProgramState();
  ScriptDialogs({OpenWarning(lie, "the file is cut short")});
  OpenImage(lie);
  EXPECT_TRUE(TakeProgramState() == before);
  EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
  QImageReader::setAllocationLimit(limit);
  if (environment.isNull())
    qunsetenv("QT_IMAGEIO_MAXALLOC");
  else
    qputenv("QT_IMAGEIO_MAXALLOC", environment);
}
