// The benchmark: without arguments (or with "--quick") runs every operation at the sizes
// of the quick run, each in a fresh process of its own, and prints one table; "--scale"
// runs the largest pictures (32767²) and the growth table instead. "--op NAME" runs one
// operation; "--startup" and "--startup-floor" start a program and end as soon as its
// window is shown. The operations that paint into a real window run on the X display
// named by ZIRF_BENCH_DISPLAY, when there is one.
#include "app/startup.h"
#include "bench/measure.h"
#include "bench/operations.h"
#include "platform/decoderprocess.h"
#include "platform/events.h"
#include "platform/ui.h"

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char *const quickOperations[] = {"wheel",       "window",    "swap",       "grid",      "restore",   "open",
                                       "bmp",         "map",       "png-noise",  "png-sheet", "png-sizes", "marks",
                                       "open-helper", "undo-swap", "undo-reset", "undo-grid",
                                       "blocks",      "overlays"};
const char *const scaleOperations[] = {"scale",      "growth-2048",  "growth-8192", "growth-16384", "open-helper-32767",
                                       "grid-scale", "restore-scale", "blocks-scale", "overlays-scale", "hashes-scale"};

// Operations that need a real window: run on the X display, where there is one.
bool InWindow(const char *name) { return std::strcmp(name, "window") == 0; }

// Runs self with one argument, passing its table rows through and keeping its notes and
// its lines of the growth table.
void RunChild(const char *self, const char *name, std::vector<std::string> &notes, std::vector<std::string> &growth) {
  const char *display = std::getenv("ZIRF_BENCH_DISPLAY");
  const std::string place =
      InWindow(name) && display ? std::string("QT_QPA_PLATFORM=xcb DISPLAY=") + display + " " : "";
  const std::string command = place + self + " --op " + name;
  FILE *child = popen(command.c_str(), "r");
  if (!child) {
    notes.push_back(std::string("could not run ") + name);
    return;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, child)) {
    if (std::strncmp(line, "NOTE ", 5) == 0)
      notes.push_back(std::string(line + 5));
    else if (std::strncmp(line, "GROWTH ", 7) == 0)
      growth.push_back(std::string(line + 7));
    else if (std::strncmp(name, "growth-", 7) == 0)
      continue; // the goals are judged in the table at the sizes it names; here only growth counts
    else
      std::fputs(line, stdout);
    std::fflush(stdout);
  }
  if (pclose(child) != 0)
    notes.push_back(std::string(name) + " ended with an error\n");
}

// Wall time from spawning self with flag until it ended, and its peak memory.
Measured TimeStarts(const char *self, const char *flag, int runs) {
  std::vector<double> times;
  Measured measured;
  measured.loadBefore = LoadAverage();
  for (int run = 0; run < runs; ++run) {
    char *argv[] = {const_cast<char *>(self), const_cast<char *>(flag), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
      return measured;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    measured.peakMiB = measured.growthMiB = std::max(measured.peakMiB, double(usage.ru_maxrss) / 1024.0);
  }
  std::sort(times.begin(), times.end());
  measured.medianMs = times[times.size() / 2];
  measured.minMs = times.front();
  measured.maxMs = times.back();
  measured.runs = int(times.size());
  measured.loadAfter = LoadAverage();
  return measured;
}

int RunAll(const char *self, bool scale) {
  std::printf("Load average (1 min) at the start: %.2f\n\n", LoadAverage());
  std::printf("| operation | picture | ms: median (min–max) ×runs | floor: median (min–max) ×runs | ratio of medians | "
              "peak MiB (+ during the operation; drop of the system's available memory / the same with the free pages "
              "of the kernel's per-CPU lists counted) | load before→after | goal | result |\n"
              "|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  std::vector<std::string> notes, growth;
  if (!scale) {
    const Measured bare = TimeStarts(self, "--startup-floor", 7);
    const Measured started = TimeStarts(self, "--startup", 7);
    PrintRow("start-up to the first shown window (offscreen)", "–", started, "bare QApplication + shown QMainWindow",
             bare, "< 150 ms", started.medianMs < 150);
  }
  if (scale)
    for (const char *name : scaleOperations)
      RunChild(self, name, notes, growth);
  else
    for (const char *name : quickOperations)
      RunChild(self, name, notes, growth);
  if (!growth.empty()) {
    // By operation, then by width: "| operation | width × height | ..."
    const auto key = [](const std::string &line) {
      const size_t sizeAt = line.find(" | ", 2) + 3;
      return std::make_pair(line.substr(0, sizeAt), std::atoi(line.c_str() + sizeAt));
    };
    std::stable_sort(growth.begin(), growth.end(),
                     [&key](const std::string &a, const std::string &b) { return key(a) < key(b); });
    std::printf(
        "\nGrowth with the picture (one run each; the cost a million pixels should stay flat; CPU time "
        "is that of every thread of the process, which the machine's load disturbs less than wall time):\n\n"
        "| operation | picture | wall ms | wall ms / Mpixel | CPU ms | CPU ms / Mpixel | peak MiB (+ during; system) |\n"
        "|---|---|---|---|---|---|---|\n");
    for (const std::string &line : growth)
      std::printf("%s", line.c_str());
  }
  std::printf("\nLoad average (1 min) at the end: %.2f\n\n", LoadAverage());
  for (const std::string &note : notes)
    std::printf("- %s", note.c_str());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb")
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string self = argv[0];
  if (argc == 2 && std::strcmp(argv[1], "--startup-floor") == 0) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    std::_Exit(window.isVisible() ? 0 : 1);
  }
  if (argc == 2 && std::strcmp(argv[1], "--startup") == 0) {
    if (!InitPlatform(argc, argv))
      return 2;
    StartProgram();
    PumpToolkit();
    std::_Exit(0);
  }
  if (argc == 3 && std::strcmp(argv[1], "--op") == 0) {
    if (!InitPlatform(argc, argv))
      return 2;
    SetDecoderProgram(ZIRF_DECODER_PROGRAM); // built beside zirf, not beside the benchmark
    StartProgram();
    PumpToolkit();
    return RunOperation(argv[2]) ? 0 : 1;
  }
  if (argc == 1 || (argc == 2 && std::strcmp(argv[1], "--quick") == 0))
    return RunAll(self.c_str(), false);
  if (argc == 2 && std::strcmp(argv[1], "--scale") == 0)
    return RunAll(self.c_str(), true);
  std::fprintf(stderr, "usage: %s [--quick | --scale | --op NAME]\n", argv[0]);
  return 1;
}
