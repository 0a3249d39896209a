// The picture decoder runs in a helper process: whatever happens to it (a crash, a kill,
// a cancel, a missing program, memory running short) is a failed open with a reason, and
// the picture, its map and every setting stay as they were.
#include "app/state.h"
#include "grid/grid.h"
#include "image/decode.h"
#include "image/openimage.h"
#include "platform/decoderprocess.h"
#include "platform/events.h"
#include "platform/progress.h"
#include "platform/ui_widgets.h"
#include "tests/image/hostilefiles.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QMainWindow>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>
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

namespace {

// The lowest MemAvailable of the system seen while it watches, in bytes, read every
// couple of milliseconds on a thread of its own.
class AvailableMemoryWatch {
public:
  AvailableMemoryWatch() : lowest(Available()), watcher([this] {
    while (!stop) {
      lowest = std::min(lowest.load(), Available());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }) {}
  ~AvailableMemoryWatch() {
    stop = true;
    watcher.join();
  }
  int64_t Lowest() const { return std::min(lowest.load(), Available()); }
  static int64_t Available() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    while (meminfo >> key >> kib)
      if (key == "MemAvailable:")
        return kib * 1024;
      else
        meminfo.ignore(64, '\n');
    return 0;
  }

private:
  std::atomic<int64_t> lowest;
  std::atomic<bool> stop{false};
  std::thread watcher;
};

} // namespace

// A picture opened through the helper, then Add Grid and Reset Map on it, never take much
// more of the system's memory than the larger picture: the helper's shared memory goes as
// the picture moves into the program's own, and the grid and the restore work within
// it. Two pictures at once would take twice as much. Other processes on the machine move
// the available memory too, so each step gets up to three tries and a generous bound:
// half a picture and 32 MiB above the picture.
TEST_F(DecoderHelper, OpeningAddingTheGridAndResettingTheMapHoldOnePictureOfSystemMemory) {
  constexpr int side = 8000;
  const QString png = TempPath("memory.png");
  QImage plain(side, side, QImage::Format_RGB888);
  for (int y = 0; y < side; ++y) // a few colours in stripes: quick to write and to read
    std::memset(plain.scanLine(y), (y / 16) % 7 * 30, size_t(side) * 3);
  WriteBytes(png, Encoded(plain, "PNG"));
  plain = QImage();
  const int64_t opened = int64_t(side) * side * 3, gridded = int64_t(side / 16 * 17) * (side / 16 * 17) * 4;
  const auto bound = [](int64_t picture) { return picture + picture / 2 + (int64_t(32) << 20); };
  const auto lowestDrop = [&](int64_t picture, const std::function<void()> &prepare, const std::function<void()> &step) {
    int64_t drop = INT64_MAX;
    for (int attempt = 0; attempt < 3 && drop > bound(picture); ++attempt) {
      FreeImage(workImage);
      const int64_t before = AvailableMemoryWatch::Available();
      prepare();
      {
        AvailableMemoryWatch watch;
        step();
        drop = std::min(drop, before - watch.Lowest());
      }
    }
    return drop;
  };
  const auto open = [&] {
    ASSERT_TRUE(DecodeImageFile(workImage, png, 24));
    tileSize = 16;
    gridOn = 0;
    InitTileMap();
  };
  EXPECT_LE(lowestDrop(opened, [] {}, open), bound(opened)) << "opening";
  EXPECT_LE(lowestDrop(gridded, open, [] { ASSERT_TRUE(AddGrid16()); }), bound(gridded)) << "Add Grid";
  const auto reversed = [&] {
    open();
    std::vector<int32_t> numbers(WholeTileCount());
    std::iota(numbers.rbegin(), numbers.rend(), 0);
    for (int top = 0; top < tileRows; top += tileRowBand)
      SetWholeTileRows(top, std::min(tileRowBand, tileRows - top), numbers.data() + size_t(top) * size_t(tileCols));
    remapped = 1;
  };
  EXPECT_LE(lowestDrop(opened, reversed, [] { ASSERT_TRUE(RestoreTiles()); }), bound(opened)) << "Reset Map";
  EXPECT_EQ(ImageRowConst(workImage, 0)[0], uint8_t((side / 16 - 1) % 7 * 30)) << "the last row of tiles comes first";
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
