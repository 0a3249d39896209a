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
#include "image/view.h"
#include "platform/imagelib.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives each whole tile another tile's number: a random permutation, whose few cycles
// run all over the picture.
void PermuteMap(unsigned seed) {
  OwnedBytes<int32_t> numbers = WholeTileNumbers();
  const size_t count = WholeTileCount();
  std::shuffle(numbers.get(), numbers.get() + count, std::mt19937(seed));
  for (int top = 0; top < tileRows; top += tileRowBand)
    SetWholeTileRows(top, std::min(tileRowBand, tileRows - top), numbers.get() + size_t(top) * size_t(tileCols));
  remapped = 1;
}

// One contender of a comparison; its runs take turns with the others'.
struct Contender {
  std::function<void()> prepare, op;
  std::vector<double> ms;
  Measured measured; // median time, highest peak and growth over all runs
};

void RunInTurn(int runs, const std::vector<Contender *> &contenders) {
  for (int run = 0; run < runs; ++run)
    for (Contender *contender : contenders) {
      const Measured once = Measure(1, contender->prepare, contender->op);
      contender->ms.push_back(once.medianMs);
      contender->measured.peakMiB = std::max(contender->measured.peakMiB, once.peakMiB);
      contender->measured.growthMiB = std::max(contender->measured.growthMiB, once.growthMiB);
    }
  for (Contender *contender : contenders) {
    std::vector<double> sorted = contender->ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    contender->measured.medianMs = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
}

// "min / median / max" of a contender's runs, in ms.
QString Spread(const Contender &contender) {
  const auto [low, high] = std::minmax_element(contender.ms.begin(), contender.ms.end());
  return QString("%1 / %2 / %3 ms")
      .arg(*low, 0, 'f', 1)
      .arg(contender.measured.medianMs, 0, 'f', 1)
      .arg(*high, 0, 'f', 1);
}

// A buffer as the image library makes a new picture: large pages asked for, as a grid
// result gets them; without, as a picture that was opened has none.
uint8_t *NewBuffer(size_t bytes, bool largePages) {
  auto *buffer = static_cast<uint8_t *>(std::malloc(bytes));
  constexpr uintptr_t largePage = uintptr_t(2) << 20;
  const uintptr_t first = (uintptr_t(buffer) + largePage - 1) / largePage * largePage;
  const uintptr_t last = (uintptr_t(buffer) + bytes) / largePage * largePage;
  if (largePages && last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
  return buffer;
}

// ---- Reset Map ----

// The floor of an arrangement: every line of every square of source copied to its
// destination's place in target, source read front to back. The line length is a
// constant, as in the program's own moves.
template <int lineBytes>
void Scatter(uint8_t *target, const uint8_t *source, int64_t stride, int pitch, int cols, int rows,
             const int32_t *destination) {
  constexpr int lookAhead = 16;
  auto offset = [&](int32_t position, int line) {
    const int row = position / cols, col = position - row * cols;
    return (int64_t(row) * pitch + line) * stride + int64_t(col) * lineBytes;
  };
  for (int row = 0; row < rows; ++row)
    for (int line = 0; line < pitch; ++line) {
      const int32_t *to = destination + size_t(row) * size_t(cols);
      const uint8_t *in = source + (int64_t(row) * pitch + line) * stride;
      for (int col = 0; col < cols; ++col, in += lineBytes) {
        if (col + lookAhead < cols)
          __builtin_prefetch(target + offset(to[col + lookAhead], line), 1);
        std::memcpy(target + offset(to[col], line), in, lineBytes);
      }
    }
}

void ScatterTiles(uint8_t *target, const uint8_t *source, int64_t stride, int pitch, int cols, int rows,
                  const int32_t *destination) {
  if (pitch == 8)
    Scatter<24>(target, source, stride, 8, cols, rows, destination);
  else
    Scatter<48>(target, source, stride, 16, cols, rows, destination);
}

void RestoreAt(int side, int tile, int runs) {
  PutPicture(TileSheet(side, side), tile);
  const int64_t stride = ImageBytesPerLine(workImage);
  const size_t pictureBytes = size_t(stride) * size_t(side), count = WholeTileCount();
  std::vector<int32_t> destination(count, 0);
  std::iota(destination.begin(), destination.end(), 0);
  std::shuffle(destination.begin(), destination.end(), std::mt19937(99));
  const uint8_t *source = ImageRowConst(workImage, 0);
  uint8_t *warm = NewBuffer(pictureBytes, false); // the same small pages as the picture
  std::memset(warm, 0, pictureBytes);
  uint8_t *fresh = nullptr;
  unsigned seed = 1;
  Contender program{[&] { PermuteMap(seed++); }, [] { RestoreTiles(); }, {}, {}};
  Contender warmFloor{
      nullptr, [&] { ScatterTiles(warm, source, stride, tile, tileCols, tileRows, destination.data()); }, {}, {}};
  Contender freshFloor{[&] { std::free(std::exchange(fresh, nullptr)); },
                       [&] {
                         fresh = NewBuffer(pictureBytes, false);
                         ScatterTiles(fresh, source, stride, tile, tileCols, tileRows, destination.data());
                       },
                       {},
                       {}};
  RunInTurn(runs, {&program, &warmFloor, &freshFloor});
  std::free(fresh);
  std::free(warm);
  const double pictureMiB = MiB(double(pictureBytes));
  const double ratio = program.measured.medianMs / warmFloor.measured.medianMs;
  PrintRow(QString("RestoreTiles in place, %1×%1 tiles, %2 permuted").arg(tile).arg(qint64(count)), Side(side, side),
           program.measured, "bare scatter of the same tiles into a warm buffer", warmFloor.measured.medianMs,
           "≤ 1.5×, ≤ +1 % of the picture", ratio <= 1.5 && program.measured.growthMiB <= 0.01 * pictureMiB);
  PrintNote(QString("Reset Map %1, %2×%2 tiles, picture %3 MiB in 4 KiB pages as opened: program %4 (+%5 MiB at "
                    "most, %6 % of the picture); scatter into a warm buffer %7; into fresh pages %8 (%9× the program)")
                .arg(Side(side, side))
                .arg(tile)
                .arg(pictureMiB, 0, 'f', 0)
                .arg(Spread(program))
                .arg(program.measured.growthMiB, 0, 'f', 1)
                .arg(100 * program.measured.growthMiB / pictureMiB, 0, 'f', 2)
                .arg(Spread(warmFloor))
                .arg(Spread(freshFloor))
                .arg(freshFloor.measured.medianMs / program.measured.medianMs, 0, 'f', 2));
  FreeImage(workImage);
}

// ---- Add Grid and Remove Grid ----

// Writes size bytes into target, reading source (sourceSize bytes) over and over: the
// bytes a grid operation writes, read from a picture of the size it reads.
void CopyAround(uint8_t *target, size_t size, const uint8_t *source, size_t sourceSize) {
  for (size_t done = 0; done < size; done += sourceSize)
    std::memcpy(target + done, source, std::min(sourceSize, size - done));
}

struct GridCase {
  const char *name;
  bool (*operation)();
  int tile;
  bool withGrid;   // starts from the picture with the grid inserted (in the picture's own memory)
  bool ownMemory;  // Add Grid starts from a picture that had its grid inserted and removed
  bool freshFloor; // the result cannot lie in the picture's memory: compare with fresh pages
};

// Gives the program's median time.
double GridAt(const QImage &sheet, const GridCase &c, int runs) {
  auto prepare = [&] {
    PutPicture(sheet.copy(), c.tile);
    if (c.withGrid || c.ownMemory) {
      c.tile == 8 ? AddGrid8() : AddGrid16();
      gridOn = 1;
    }
    if (c.ownMemory) {
      c.tile == 8 ? RemoveGrid8() : RemoveGrid16();
      gridOn = 0;
    }
  };
  prepare();
  const int fromWidth = ImageWidth(workImage), fromHeight = ImageHeight(workImage);
  const size_t fromBytes = size_t(ImageBytesPerLine(workImage)) * size_t(fromHeight);
  c.operation();
  const int toWidth = ImageWidth(workImage), toHeight = ImageHeight(workImage);
  const size_t resultBytes = size_t(ImageBytesPerLine(workImage)) * size_t(toHeight);
  FreeImage(workImage);
  const uint8_t *source = sheet.constBits();
  const size_t sourceBytes = size_t(sheet.sizeInBytes());
  uint8_t *warm = NewBuffer(resultBytes, true);
  std::memset(warm, 0, resultBytes);
  uint8_t *fresh = nullptr;
  // Only one picture-sized buffer beside the sheet and the warm floor's at any time.
  Contender program{[&] {
                      std::free(std::exchange(fresh, nullptr));
                      prepare();
                    },
                    [&] { c.operation(); },
                    {},
                    {}};
  Contender warmFloor{[&] {
                        FreeImage(workImage);
                        std::free(std::exchange(fresh, nullptr));
                      },
                      [&] { CopyAround(warm, resultBytes, source, sourceBytes); },
                      {},
                      {}};
  Contender freshFloor{[&] {
                         FreeImage(workImage);
                         std::free(std::exchange(fresh, nullptr));
                       },
                       [&] {
                         fresh = NewBuffer(resultBytes, true);
                         CopyAround(fresh, resultBytes, source, sourceBytes);
                       },
                       {},
                       {}};
  RunInTurn(runs, {&program, &warmFloor, &freshFloor});
  std::free(fresh);
  std::free(warm);
  FreeImage(workImage);
  const Contender &floor = c.freshFloor ? freshFloor : warmFloor;
  const double largerMiB = MiB(double(std::max(fromBytes, resultBytes)));
  const double ratio = program.measured.medianMs / floor.measured.medianMs;
  // The peak counts from what was resident before the step: the picture it starts from.
  const double peakMiB = MiB(double(fromBytes)) + program.measured.growthMiB;
  PrintRow(c.name, Side(fromWidth, fromHeight) + " → " + Side(toWidth, toHeight), program.measured,
           c.freshFloor ? "write of the result's bytes into fresh large pages"
                        : "write of the result's bytes into warm large pages",
           floor.measured.medianMs, "≤ 1.5×, peak ≤ larger picture + 1 %", ratio <= 1.5 && peakMiB <= 1.01 * largerMiB);
  PrintNote(QString("%1 %2 → %3: program %4, picture before %5 MiB, after %6 MiB, peak of the step %7 MiB (%8 % "
                    "above the larger); floor into warm large pages %9, into fresh large pages %10")
                .arg(c.name)
                .arg(Side(fromWidth, fromHeight))
                .arg(Side(toWidth, toHeight))
                .arg(Spread(program))
                .arg(MiB(double(fromBytes)), 0, 'f', 0)
                .arg(MiB(double(resultBytes)), 0, 'f', 0)
                .arg(peakMiB, 0, 'f', 0)
                .arg(100 * (peakMiB / largerMiB - 1), 0, 'f', 2)
                .arg(Spread(warmFloor))
                .arg(Spread(freshFloor)));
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

} // namespace

void BenchGrid(bool scale) {
  // At scale, the largest pictures whose grid still fits 32767 pixels a side.
  for (const int tile : {16, 8}) {
    const int side = scale ? maxImageSide / (tile + 1) * tile : 8192;
    const QImage sheet = TileSheet(side, side);
    const bool sixteen = tile == 16;
    const std::vector<GridCase> cases = {
        {sixteen ? "AddGrid16, opened picture" : "AddGrid8, opened picture", sixteen ? AddGrid16 : AddGrid8, tile,
         false, false, true},
        {sixteen ? "RemoveGrid16" : "RemoveGrid8", sixteen ? RemoveGrid16 : RemoveGrid8, tile, true, false, false},
        {sixteen ? "AddGrid16, in its own memory" : "AddGrid8, in its own memory", sixteen ? AddGrid16 : AddGrid8, tile,
         false, true, false},
    };
    const double addGridMs = GridAt(sheet, cases[0], scale ? 3 : 5);
    for (size_t k = 1; k < cases.size(); ++k)
      GridAt(sheet, cases[k], scale ? 3 : 5);
    if (sixteen && !scale)
      ImageMagickPeer(sheet, addGridMs);
  }
}

void BenchRestore(bool scale) {
  const int side = scale ? maxImageSide : 8192;
  for (const int tile : {16, 8})
    RestoreAt(side, tile, scale ? 3 : 5);
}
