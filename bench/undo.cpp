// Undo and redo of a swap, a Reset Map and Add Grid, each against the step it undoes or
// redoes, their runs taking turns. The "+" of the peak column is the memory the history
// holds while the step is undone or redone.
#include "bench/undo.h"

#include "app/history.h"
#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "grid/grid.h"
#include "grid/gridundo.h"
#include "platform/imagelib.h"
#include "tilemap/mapstep.h"
#include "tilemap/resetcommands.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <vector>

namespace {

QImage master; // the sheet every run starts from

// The state right after opening master, without reading a file or drawing the view.
void PutMaster(int tile) {
  AdoptImage(workImage, master.copy());
  tileSize = tile;
  gridOn = 0;
  InitTileMap();
  remapped = 0;
  ClearHistory();
}

// The steps as their dispatch rows run them, the view left out.
void SwapFirstAndLast() { FileStep(SwapStep::Exchange(0, 0, tileCols - 1, tileRows - 1)); }
void ResetMapStep() {
  RunStep(MapStep(true), [] {
    if (RestoreTiles()) {
      InitTileMap();
      remapped = 0;
    }
  });
}
void AddGridStep() {
  RunStep(GridStep(), [] {
    if (AddGrid16())
      gridOn = 1;
  });
}

struct Kind {
  const char *name;
  std::function<void()> before; // brings the sheet to where the step starts
  std::function<void()> step;
};

// User and system time of this process so far, in milliseconds.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall and CPU time of each run, for the spread: on a loaded machine the CPU time shows
// what waiting for a core hides.
struct Times {
  std::vector<double> wall, cpu;
  void Run(const std::function<void()> &op) {
    const double cpuStart = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    op();
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(CpuMs() - cpuStart);
  }
};

QString Load() {
  QFile file("/proc/loadavg");
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(' ', 0, 2) : "?";
}

QString Spread(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return QString("min %1, median %2, max %3")
      .arg(times.front(), 0, 'f', 3)
      .arg(times[times.size() / 2], 0, 'f', 3)
      .arg(times.back(), 0, 'f', 3);
}

QString Spread(const Times &times) {
  return QString("wall %1 ms, CPU %2 ms").arg(Spread(times.wall), Spread(times.cpu));
}

// The undo and the redo rows of one kind of step on one size of sheet.
void UndoAndRedo(const Kind &kind, int side, int runs) {
  const QString size = QString("%1 × %1").arg(side);
  const QString load = Load();
  for (bool undo : {true, false}) {
    double historyMiB = 0;
    Times opTimes, stepTimes;
    const auto prepare = [&] {
      kind.before();
      kind.step();
      if (!undo)
        UndoStep();
    };
    const auto op = [&] {
      historyMiB = std::max(historyMiB, MiB(double(HistoryBytes())));
      opTimes.Run([undo] { undo ? UndoStep() : RedoStep(); });
    };
    const auto floorStep = [&] { stepTimes.Run(kind.step); };
    auto [measured, floor] = MeasureAlternately(runs, prepare, op, kind.before, floorStep);
    measured.growthMiB = historyMiB;
    const QString name = QString("%1 of %2 (+ is the history)").arg(undo ? "undo" : "redo", kind.name);
    PrintRow(name, size, measured, kind.name, floor.medianMs, "≤ 2× the step", measured.medianMs <= 2 * floor.medianMs);
    PrintNote(QString("%1, %2, %3 runs: %4; the step: %5; load %6 before, %7 after")
                  .arg(name, size)
                  .arg(runs)
                  .arg(Spread(opTimes), Spread(stepTimes), load, Load()));
  }
}

} // namespace

bool BenchUndo(const QString &step) {
  unsigned seed = 1;
  const std::vector<Kind> kinds = {
      {"SwapTiles, first ↔ last 16×16 tile", [] { ClearHistory(); }, SwapFirstAndLast},
      {"Reset Map, 8×8, every tile permuted",
       [&] {
         ClearHistory();
         InitTileMap(); // every tile home, then each given another tile's number
         PermuteMap(seed++);
       },
       ResetMapStep},
      {"Add Grid 16×16", [] { PutMaster(16); }, AddGridStep},
  };
  const int kind = step == "swap" ? 0 : step == "reset" ? 1 : step == "grid" ? 2 : -1;
  if (kind < 0)
    return false;
  for (int side : {8192, 16384}) {
    master = TileSheet(side, side);
    PutMaster(kind == 1 ? 8 : 16);
    UndoAndRedo(kinds[size_t(kind)], side, kind == 0 ? 201 : side > 8192 ? 3 : 7);
    FreeImage(workImage);
    ClearHistory();
  }
  master = QImage();
  return true;
}
