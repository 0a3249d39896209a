// Add Grid, Remove Grid and Reset Map, which rearrange a whole picture within its own
// memory, each against floors under the program's own conditions: the same page policy
// and the same bytes written, warm pages and fresh pages both, the program's runs and
// the floors' taking turns.
#include "bench/rearrange.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "grid/grid.h"
#include "grid/gridundo.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/pixelmemory.h"
#include "tilemap/arrange.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A buffer as the image library makes a new picture: large pages asked for, as a grid
// result gets them; without, as a picture that was opened has none.
uint8_t *NewBuffer(size_t bytes, bool largePages) {
  auto *buffer = static_cast<uint8_t *>(std::malloc(bytes));
  if (largePages)
    PreferLargePages(buffer, bytes);
  return buffer;
}

// ---- Reset Map ----

// A memcpy of bytes from `from` to `to` shared among `threads` threads, each copying its
// own part: the floor of work that runs on as many cores.
void CopyOnThreads(uint8_t *to, const uint8_t *from, size_t bytes, int threads) {
  std::vector<std::thread> others;
  const size_t part = bytes / size_t(threads) / 4096 * 4096;
  for (int t = 1; t < threads; ++t) {
    const size_t begin = part * size_t(t), end = t + 1 < threads ? begin + part : bytes;
    others.emplace_back([=] { std::memcpy(to + begin, from + begin, end - begin); });
  }
  std::memcpy(to, from, threads > 1 ? part : bytes);
  for (std::thread &other : others)
    other.join();
}

// Reset Map against a memcpy of the whole picture between two buffers of the same kind
// of memory (large pages, as every picture the program holds asks for): the bound of any
// rearrangement that reads and writes every byte once. The walk runs on every core of a
// large sheet: the goal is judged against the memcpy on one core, with the program's CPU
// time beside its wall time, and the memcpy shared among as many threads as the walk
// uses is in the row and the note too.
void RestoreAt(int side, int tile, int runs) {
  PutPicture(TileSheet(side, side), tile);
  const int64_t stride = ImageBytesPerLine(workImage);
  const size_t pictureBytes = size_t(stride) * size_t(side), count = WholeTileCount();
  const int threads = ArrangeThreads(count);
  uint8_t *from = NewBuffer(pictureBytes, true), *to = NewBuffer(pictureBytes, true);
  std::memcpy(from, ImageRowConst(workImage, 0), pictureBytes);
  std::memset(to, 0, pictureBytes);
  unsigned seed = 1;
  std::vector<double> cpu; // of each of the program's runs, every thread's
  Contender program{[&] { PermuteMap(seed++); },
                    [&] {
                      const double before = CpuMs();
                      RestoreTiles();
                      cpu.push_back(CpuMs() - before);
                    },
                    {},
                    {}};
  Contender copy{nullptr, [&] { std::memcpy(to, from, pictureBytes); }, {}, {}};
  Contender shared{nullptr, [&] { CopyOnThreads(to, from, pictureBytes, threads); }, {}, {}};
  RunInTurn(runs, {&program, &copy, &shared});
  std::free(from);
  std::free(to);
  const double pictureMiB = MiB(double(pictureBytes));
  std::sort(cpu.begin(), cpu.end());
  const double ratio = program.measured.medianMs / copy.measured.medianMs;
  const double goal = tile == 16 ? 4 : 5;
  PrintRow(QString("RestoreTiles (Reset Map) in place, %1×%1 tiles, %2 permuted, on %3 thread(s), CPU %4 ms")
               .arg(tile)
               .arg(qint64(count))
               .arg(threads)
               .arg(cpu[cpu.size() / 2], 0, 'f', 0),
           Side(side, side), program.measured,
           QString("memcpy of the picture, warm large pages, one core (on %1 threads: %2 ms, %3×)")
               .arg(threads)
               .arg(shared.measured.medianMs, 0, 'f', 1)
               .arg(program.measured.medianMs / shared.measured.medianMs, 0, 'f', 2),
           copy.measured, QString("≤ %1× the one-core memcpy, ≤ +1 % of the picture").arg(goal),
           ratio <= goal && program.measured.growthMiB <= 0.01 * pictureMiB);
  PrintNote(QString("Reset Map %1, %2×%2 tiles, picture %3 MiB, %4 thread(s): program %5, CPU %6–%7 ms (+%8 MiB "
                    "at most, %9 % of the picture; system %10 MiB); memcpy of the picture on one core %11 (%12×), "
                    "on %4 thread(s) %13 (%14×); %15 ms a megapixel for the program")
                .arg(Side(side, side))
                .arg(tile)
                .arg(pictureMiB, 0, 'f', 0)
                .arg(threads)
                .arg(Spread(program))
                .arg(cpu.front(), 0, 'f', 0)
                .arg(cpu.back(), 0, 'f', 0)
                .arg(program.measured.growthMiB, 0, 'f', 1)
                .arg(100 * program.measured.growthMiB / pictureMiB, 0, 'f', 2)
                .arg(SystemDrop(program.measured))
                .arg(Spread(copy))
                .arg(program.measured.medianMs / copy.measured.medianMs, 0, 'f', 2)
                .arg(Spread(shared))
                .arg(program.measured.medianMs / shared.measured.medianMs, 0, 'f', 2)
                .arg(program.measured.medianMs / (double(side) * side / 1e6), 0, 'f', 3));
  FreeImage(workImage);
}

// ---- Add Grid and Remove Grid ----

// One copy of a picture's bytes into the result's: every byte of the result written once
// from the source, widened to 32-bit opaque pixels or narrowed to 24-bit ones where the
// depth changes. The floor of a grid step, which does that and moves the tiles besides.
void CopyOnce(uint8_t *target, size_t resultBytes, int targetBytesPerPixel, const uint8_t *source,
              int sourceBytesPerPixel) {
  const size_t pixels = resultBytes / size_t(targetBytesPerPixel);
  if (sourceBytesPerPixel == targetBytesPerPixel) {
    std::memcpy(target, source, resultBytes);
  } else if (targetBytesPerPixel == 4) {
    CopyOpaque(target, source, sourceBytesPerPixel, int(pixels));
  } else {
    for (size_t x = 0; x + 1 < pixels; ++x)
      std::memcpy(target + 3 * x, source + 4 * x, 4); // the fourth byte is the next pixel's first
    std::memcpy(target + 3 * (pixels - 1), source + 4 * (pixels - 1), 3);
  }
}

struct GridCase {
  const char *name;
  bool (*operation)();
  int tile;
  bool withGrid;  // starts from the picture with the grid inserted (in the picture's own memory)
  bool ownMemory; // Add Grid starts from a picture that had its grid inserted and removed
  bool undo;      // the undo of Add Grid on the opened picture, from its record
};

// The program's step against one copy of the same bytes and a memcpy of the larger
// picture, all in warm large pages (every picture the program holds asks for them). Gives
// the program's median time.
double GridAt(const QImage &sheet, const GridCase &c, int runs, double removeGridMs = 0) {
  GridRecord record;
  auto prepare = [&] {
    PutPicture(sheet.copy(), c.tile);
    if (c.undo)
      RecordAddGrid(record, c.tile);
    if (c.withGrid || c.ownMemory || c.undo) {
      c.tile == 8 ? AddGrid8() : AddGrid16();
      gridOn = 1;
    }
    if (c.ownMemory) {
      c.tile == 8 ? RemoveGrid8() : RemoveGrid16();
      gridOn = 0;
    }
    SettleMemory(); // the step's drop of system memory is judged: nothing given back before it may show there
  };
  const auto step = [&] { c.undo ? UndoAddGrid(record) : c.operation(); };
  prepare();
  const int fromWidth = ImageWidth(workImage), fromHeight = ImageHeight(workImage);
  const int fromBytesPerPixel = ImageDepth(workImage) / 8;
  const size_t fromBytes = size_t(ImageBytesPerLine(workImage)) * size_t(fromHeight);
  step();
  const int toWidth = ImageWidth(workImage), toHeight = ImageHeight(workImage);
  const int toBytesPerPixel = ImageDepth(workImage) / 8;
  const size_t resultBytes = size_t(ImageBytesPerLine(workImage)) * size_t(toHeight);
  FreeImage(workImage);
  const size_t largerBytes = std::max(fromBytes, resultBytes);
  uint8_t *source = NewBuffer(largerBytes, true), *target = NewBuffer(largerBytes, true);
  std::memset(source, 0x5A, largerBytes);
  std::memset(target, 0, largerBytes);
  // What the process holds without a picture (the view shows a one-pixel one, so it lets
  // go of the last): the step's peak less this is what the picture's memory came to,
  // room it kept from an earlier shrink included.
  PutPicture(QImage(1, 1, QImage::Format_RGB888), c.tile);
  FreeImage(workImage);
  const double residentWithoutPicture = ResidentBytes();
  Contender program{prepare, step, {}, {}};
  Contender copy{[] { FreeImage(workImage); },
                 [&] { CopyOnce(target, resultBytes, toBytesPerPixel, source, fromBytesPerPixel); },
                 {},
                 {}};
  Contender bound{[] { FreeImage(workImage); }, [&] { std::memcpy(target, source, largerBytes); }, {}, {}};
  RunInTurn(runs, {&program, &copy, &bound});
  std::free(source);
  std::free(target);
  FreeImage(workImage);
  const double largerMiB = MiB(double(largerBytes));
  // The peak counts from what was resident before the step: the picture it starts from,
  // and any room its memory kept beyond it (pages the system may take back but has not).
  const double peakMiB = std::max(MiB(double(fromBytes)) + program.measured.growthMiB,
                                  program.measured.peakMiB - MiB(residentWithoutPicture));
  // Pages given back lazily count as available memory until the system finds them
  // written again, so the drop of available memory misses them: the resident peak stands in.
  const double systemPeakMiB = std::max(MiB(double(fromBytes)) + program.measured.listedDropMiB, peakMiB);
  const bool small = peakMiB <= 1.01 * largerMiB && systemPeakMiB <= 1.01 * largerMiB;
  const QString floorName = QString("one copy of the same bytes%1, warm large pages (memcpy of the larger picture: %2 ms)")
                                .arg(fromBytesPerPixel == toBytesPerPixel ? "" : fromBytesPerPixel < toBytesPerPixel ? ", widened" : ", narrowed")
                                .arg(bound.measured.medianMs, 0, 'f', 1);
  const double ratio = program.measured.medianMs / copy.measured.medianMs;
  PrintRow(c.name, Side(fromWidth, fromHeight) + " → " + Side(toWidth, toHeight), program.measured, floorName,
           copy.measured, "≤ 1.5×, peak ≤ larger picture + 1 %", ratio <= 1.5 && small);
  if (c.undo)
    PrintRow(c.name, Side(fromWidth, fromHeight) + " → " + Side(toWidth, toHeight), program.measured,
             "Remove Grid of the same tiles", removeGridMs, "≤ 1.5× Remove Grid, peak ≤ larger picture + 1 %",
             program.measured.medianMs <= 1.5 * removeGridMs && small);
  PrintNote(QString("%1 %2 → %3: program %4, picture before %5 MiB, after %6 MiB, peak of the step %7 MiB (%8 % "
                    "above the larger; by the system's available memory, per-CPU free lists counted, %9 MiB, %10 %); one copy %11; memcpy of the "
                    "larger picture %12 (program %13× it)")
                .arg(c.name)
                .arg(Side(fromWidth, fromHeight))
                .arg(Side(toWidth, toHeight))
                .arg(Spread(program))
                .arg(MiB(double(fromBytes)), 0, 'f', 0)
                .arg(MiB(double(resultBytes)), 0, 'f', 0)
                .arg(peakMiB, 0, 'f', 0)
                .arg(100 * (peakMiB / largerMiB - 1), 0, 'f', 2)
                .arg(systemPeakMiB, 0, 'f', 0)
                .arg(100 * (systemPeakMiB / largerMiB - 1), 0, 'f', 2)
                .arg(Spread(copy))
                .arg(Spread(bound))
                .arg(program.measured.medianMs / bound.measured.medianMs, 0, 'f', 2));
  return program.measured.medianMs;
}

// The outside peer: ImageMagick inserting the same 16 x 16 grid into an 8192² sheet.
void ImageMagickPeer(const QImage &sheet, double addGrid16Ms) {
  if (access("/usr/bin/convert", X_OK) != 0) {
    PrintNote("ImageMagick is not installed: no peer measured");
    return;
  }
  QTemporaryDir dir;
  const QString in = dir.filePath("in.png"), out = dir.filePath("out.rgb");
  WriteBarePng(in, sheet, 1);
  qputenv("MAGICK_TMPDIR", dir.path().toLocal8Bit());
  const QString command = QString("/usr/bin/convert %1 -crop 16x8192 +repage -background black -gravity NorthWest "
                                  "-extent 17x8192 +append -crop 8704x16 +repage -extent 8704x17 -append -depth 8 "
                                  "rgb:%2")
                              .arg(in, out);
  Measured peer = Measure(1, nullptr, [&] {
    if (std::system(command.toLocal8Bit().constData()) != 0)
      PrintNote("ImageMagick failed");
  });
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  peer.peakMiB = peer.growthMiB = double(children.ru_maxrss) / 1024.0;
  const qint64 outBytes = QFileInfo(out).size();
  PrintNote(QString("ImageMagick grid insertion wrote %1 bytes (%2 expected for 8704 × 8704 RGB)")
                .arg(outBytes)
                .arg(qint64(8704) * 8704 * 3));
  PrintRow("ImageMagick: same 16×16 grid insertion (incl. PNG decode)", Side(8192, 8192), peer, "AddGrid16",
           addGrid16Ms, "≥ 50× slower than AddGrid16", peer.medianMs >= 50 * addGrid16Ms);
}

// Whether the grid row of this name is to run: every one, unless ZIRF_BENCH_ROWS names a
// part of the names to run (for measuring one row on its own).
bool RowWanted(const std::string &name) {
  const char *only = std::getenv("ZIRF_BENCH_ROWS");
  return !only || name.find(only) != std::string::npos;
}

} // namespace

void BenchGrid(bool scale) {
  // At scale, the largest pictures whose grid still fits 32767 pixels a side.
  for (const int tile : {16, 8}) {
    const int side = scale ? maxImageSide / (tile + 1) * tile : 8192;
    const bool sixteen = tile == 16;
    const auto add = sixteen ? AddGrid16 : AddGrid8, remove = sixteen ? RemoveGrid16 : RemoveGrid8;
    const QString addName = sixteen ? "AddGrid16" : "AddGrid8", removeName = sixteen ? "RemoveGrid16" : "RemoveGrid8";
    const std::string opened = (addName + ", opened picture").toStdString(), own = (addName + ", in its own memory").toStdString(),
                      undo = ("undo of " + addName + " on the opened picture, in its own memory").toStdString(),
                      removed = removeName.toStdString();
    const bool undoWanted = RowWanted(undo), peerWanted = sixteen && !scale && RowWanted("ImageMagick");
    if (!RowWanted(opened) && !RowWanted(removed) && !RowWanted(own) && !undoWanted && !peerWanted)
      continue;
    const QImage sheet = TileSheet(side, side);
    const int runs = scale ? 3 : 5;
    const double addGridMs = RowWanted(opened) || peerWanted
                                 ? GridAt(sheet, {opened.c_str(), add, tile, false, false, false}, runs)
                                 : 0;
    const double removeGridMs =
        RowWanted(removed) || undoWanted ? GridAt(sheet, {removed.c_str(), remove, tile, true, false, false}, runs) : 0;
    if (RowWanted(own))
      GridAt(sheet, {own.c_str(), add, tile, false, true, false}, runs);
    if (undoWanted)
      GridAt(sheet, {undo.c_str(), add, tile, false, false, true}, runs, removeGridMs);
    if (peerWanted)
      ImageMagickPeer(sheet, addGridMs);
  }
}

void BenchRestore(bool scale) {
  const int side = scale ? maxImageSide : 8192;
  for (const int tile : {16, 8})
    RestoreAt(side, tile, scale ? 3 : 5);
}
