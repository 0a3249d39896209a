/*
 * Times operations for the benchmark and reads this process's and the system's memory from /proc.
 * RunOnce is the core: it runs prepare untimed, resets the high-water mark, times op while an
 * AvailableWatch thread samples available memory, and folds the times and the highest figures into
 * a Runs accumulator. Summed turns that into a Measured. Measure, MeasureAlternately and RunInTurn
 * differ only in how they order the runs. The printers write table lines to stdout, those prefixed
 * NOTE or GROWTH being picked out by the parent process, and flush each one so it reaches the pipe
 * at once.
 */
#include "bench/measure.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A "VmRSS:" or "VmHWM:" figure of this process in KiB.
double StatusKiB(const char *field) {
  // Lines read like "VmRSS:   123456 kB"; stod skips the spaces after the key and stops at " kB".
  // The result is 0 when the field is absent or the file cannot be read.
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = field;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0)
      return std::stod(line.substr(key.size()));
  return 0;
}

// Lowers the high-water mark to what is resident now, so each run's peak stands alone.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing 5 to clear_refs is the kernel's way to set VmHWM back to the current VmRSS.
  clear << "5";
}

// Bytes of the free pages the kernel holds in its per-CPU lists: the "count" of every
// pageset in /proc/zoneinfo.
double PerCpuFreeBytes() {
  std::ifstream zoneinfo("/proc/zoneinfo");
  std::string key;
  double pages = 0;
  // Reads the first word of each line and skips the rest, so only keys that begin a line are
  // compared.
  while (zoneinfo >> key) {
    if (key == "count:") {
      double count = 0;
      zoneinfo >> count;
      pages += count;
    }
    zoneinfo.ignore(256, '\n');
  }
  // For example, 1000 pages of 4096 bytes give about 3.9 MiB.
  return pages * double(sysconf(_SC_PAGESIZE));
}

// Available memory with the per-CPU lists' free pages counted as available.
double ListedAvailableBytes() { return AvailableBytes() + PerCpuFreeBytes(); }

// The lowest available memory of the system while it lives, read every 2 ms on a thread
// of its own (a read of /proc/meminfo costs some 20 µs), and the lowest with the per-CPU
// lists' free pages counted, which are read every 10 ms (/proc/zoneinfo costs some 70 µs).
class AvailableWatch {
public:
  // Members start in their declared order: lowest, listedLowest, stop, then watcher. The thread
  // therefore starts only after the values it uses are set, so watcher must stay declared last.
  AvailableWatch() : lowest(AvailableBytes()), listedLowest(lowest + PerCpuFreeBytes()), watcher([this] {
    double listed = PerCpuFreeBytes();
    // At a 2 ms sleep, every fifth sample rereads the per-CPU pages, about every 10 ms. In
    // between, the last reading is added to each fresh MemAvailable.
    for (int sample = 1; !stop; ++sample) {
      if (sample % 5 == 0)
        listed = PerCpuFreeBytes();
      const double available = AvailableBytes();
      // Only the watcher thread writes these, until the destructor has joined it.
      lowest = std::min(lowest.load(), available);
      listedLowest = std::min(listedLowest.load(), available + listed);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }) {}
  // Setting stop ends the loop after at most one more sample and sleep, and join waits for that.
  ~AvailableWatch() {
    stop = true;
    watcher.join();
  }
  // Takes one more reading now, so an op shorter than the first sample still gets a figure taken
  // after it.
  double Lowest() const { return std::min(lowest.load(), AvailableBytes()); }
  double ListedLowest() const { return std::min(listedLowest.load(), ListedAvailableBytes()); }

private:
  std::atomic<double> lowest, listedLowest;
  std::atomic<bool> stop{false};
  std::thread watcher;
};

} // namespace

double AvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kib = 0;
  // Each line is "key number kB"; ignore skips the unit. The result is 0 if MemAvailable is
  // missing.
  while (meminfo >> key >> kib) {
    if (key == "MemAvailable:")
      return kib * 1024;
    meminfo.ignore(64, '\n');
  }
  return 0;
}

void SettleMemory() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto stillSince = start;
  double last = ListedAvailableBytes();
  // Stops after 10 s in all, or once 2.5 s pass without a change above 4 MiB between reads 100 ms
  // apart. For example, a 5 MiB step at 3 s restarts the wait, and the loop ends near 5.5 s if
  // nothing moves after it.
  while (Clock::now() - start < std::chrono::seconds(10) && Clock::now() - stillSince < std::chrono::milliseconds(2500)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double now = ListedAvailableBytes();
    if (std::abs(now - last) > 4.0 * 1024 * 1024)
      stillSince = Clock::now();
    last = now;
  }
}

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are summed apart. For example, 1 s + 2 s with 500000 + 250000 µs
  // gives 3000 + 750 = 3750 ms.
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ResidentBytes() { return StatusKiB("VmRSS:") * 1024; }

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

double LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0;
  loadavg >> load;
  return load;
}

namespace {

struct Runs {
  std::vector<double> times, cpu;
  Measured measured;
};

// One timed run of op after prepare: its times and memory go into runs.
void RunOnce(const std::function<void()> &prepare, const std::function<void()> &op, Runs &runs) {
  if (prepare)
    prepare();
  // Reset after prepare, so the peak that prepare reaches does not count toward this run's peak or
  // growth.
  ResetPeak();
  const double before = StatusKiB("VmRSS:");
  const double availableBefore = AvailableBytes(), listedBefore = ListedAvailableBytes();
  std::chrono::steady_clock::time_point start, stop;
  double cpuBefore = 0;
  {
    // The watch lives only around op. The CPU time read after the block therefore also includes
    // the watch thread's own sampling.
    const AvailableWatch watch;
    cpuBefore = CpuMs();
    start = std::chrono::steady_clock::now();
    op();
    stop = std::chrono::steady_clock::now();
    // Drops are read while the watch still runs; across runs only the largest is kept.
    runs.measured.systemDropMiB = std::max(runs.measured.systemDropMiB, MiB(availableBefore - watch.Lowest()));
    runs.measured.listedDropMiB = std::max(runs.measured.listedDropMiB, MiB(listedBefore - watch.ListedLowest()));
  }
  runs.cpu.push_back(CpuMs() - cpuBefore);
  const double peak = StatusKiB("VmHWM:");
  runs.times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  runs.measured.peakMiB = std::max(runs.measured.peakMiB, peak / 1024.0);
  // Growth is the peak above what was resident before the run. For example, 100 MiB before and a
  // VmHWM of 350 MiB give 250.
  runs.measured.growthMiB = std::max(runs.measured.growthMiB, (peak - before) / 1024.0);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  // With an even count the two middle values are averaged, so {1,3,5,7} gives 4; an empty list
  // gives 0.
  return n == 0 ? 0 : n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

Measured Summed(Runs &runs, double loadBefore) {
  Measured &m = runs.measured;
  m.medianMs = Median(runs.times);
  m.cpuMs = Median(runs.cpu);
  m.minMs = runs.times.empty() ? 0 : *std::min_element(runs.times.begin(), runs.times.end());
  m.maxMs = runs.times.empty() ? 0 : *std::max_element(runs.times.begin(), runs.times.end());
  m.runs = int(runs.times.size());
  m.loadBefore = loadBefore;
  // The load is read when the summary is made, just after the last run.
  m.loadAfter = LoadAverage();
  return m;
}

} // namespace

Measured Measure(int runs, const std::function<void()> &prepare, const std::function<void()> &op) {
  const double load = LoadAverage();
  Runs timed;
  for (int run = 0; run < runs; ++run)
    RunOnce(prepare, op, timed);
  return Summed(timed, load);
}

std::pair<Measured, Measured> MeasureAlternately(int runs, const std::function<void()> &prepare,
                                                 const std::function<void()> &op,
                                                 const std::function<void()> &floorPrepare,
                                                 const std::function<void()> &floor) {
  const double load = LoadAverage();
  Runs timed, floorTimed;
  // With three rounds the order is op, floor; floor, op; op, floor.
  for (int run = 0; run < runs; ++run) {
    // The floor goes first every other round, so neither always follows the other.
    if (run % 2 == 0) {
      RunOnce(prepare, op, timed);
      RunOnce(floorPrepare, floor, floorTimed);
    } else {
      RunOnce(floorPrepare, floor, floorTimed);
      RunOnce(prepare, op, timed);
    }
  }
  return {Summed(timed, load), Summed(floorTimed, load)};
}

QString SystemDrop(const Measured &m) {
  // Rounded to whole MiB. For example, 12.6 and 40.2 give "−13 / −40".
  return QString("−%1 / −%2").arg(m.systemDropMiB, 0, 'f', 0).arg(m.listedDropMiB, 0, 'f', 0);
}

namespace {

// Three significant figures at least, so that microseconds still show.
QString Milliseconds(double ms) { return QString::number(ms, 'f', ms < 1 ? 4 : ms < 100 ? 2 : 0); }

// "median (min–max)"; the median alone for a single run.
QString Spread(const Measured &m) {
  if (m.runs <= 1)
    return Milliseconds(m.medianMs);
  return QString("%1 (%2–%3)").arg(Milliseconds(m.medianMs), Milliseconds(m.minMs), Milliseconds(m.maxMs));
}

void PrintLine(const QString &operation, const QString &size, const Measured &measured, const QString &floorText,
               double floorMs, const QString &goal, bool met) {
  const QString ratio = floorMs > 0 ? QString::number(measured.medianMs / floorMs, 'f', 2) + "×" : "–";
  // The multi-string arg fills %1–%9 only. The goal, the result and the system drop go in later
  // calls, each of which replaces the lowest number still left: %10 and %11, then %12.
  const QString line =
      QString("| %1 | %2 | %3 | %4 | %5 | %6 (+%7; system %12) | %8→%9 | %10 | %11 |")
          .arg(operation, size, Spread(measured) + QString(" ×%1").arg(measured.runs), floorText, ratio,
               QString::number(measured.peakMiB, 'f', 0), QString::number(measured.growthMiB, 'f', 0),
               QString::number(measured.loadBefore, 'f', 1), QString::number(measured.loadAfter, 'f', 1))
          .arg(goal, met ? "met" : "MISSED")
          .arg(SystemDrop(measured));
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

} // namespace

void PrintRow(const QString &operation, const QString &size, const Measured &measured, const QString &floorName,
              double floorMs, const QString &goal, bool met) {
  // An empty floorName prints "–" and passes 0 as floorMs, which makes the ratio "–" too.
  PrintLine(operation, size, measured, floorName.isEmpty() ? QString("–") : floorName + ": " + Milliseconds(floorMs),
            floorName.isEmpty() ? 0 : floorMs, goal, met);
}

void PrintRow(const QString &operation, const QString &size, const Measured &measured, const QString &floorName,
              const Measured &floor, const QString &goal, bool met) {
  PrintLine(operation, size, measured, floorName + ": " + Spread(floor) + QString(" ×%1").arg(floor.runs),
            floor.medianMs, goal, met);
}

void PrintGrowthRow(const QString &operation, int width, int height, const Measured &measured) {
  const double megapixels = double(width) * double(height) / 1e6;
  // main's RunChild strips the "GROWTH " prefix and sorts these lines by operation, then by the
  // width that follows it.
  const QString line = QString("GROWTH | %1 | %2 × %3 | %4 | %5 | %6 | %7 | %8 (+%9; system %10) |")
                           .arg(operation)
                           .arg(width)
                           .arg(height)
                           .arg(Spread(measured) + QString(" ×%1").arg(measured.runs))
                           .arg(QString::number(measured.medianMs / megapixels, 'f', 3))
                           .arg(Milliseconds(measured.cpuMs))
                           .arg(QString::number(measured.cpuMs / megapixels, 'f', 3))
                           .arg(QString::number(measured.peakMiB, 'f', 0), QString::number(measured.growthMiB, 'f', 0),
                                SystemDrop(measured));
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

void PrintNote(const QString &text) {
  // main's RunChild strips the prefix and prints the notes below the table.
  std::printf("NOTE %s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

void RunInTurn(int runs, const std::vector<Contender *> &contenders) {
  const double load = LoadAverage();
  for (int run = 0; run < runs; ++run)
    for (size_t k = 0; k < contenders.size(); ++k) {
      // Odd rounds walk the list backwards, so A, B, C run as ABC, then CBA.
      Contender *contender = contenders[run % 2 ? contenders.size() - 1 - k : k];
      // Each turn is one separate Measure, so every contender's runs each get their own peak reset
      // and memory watch.
      const Measured once = Measure(1, contender->prepare, contender->op);
      contender->ms.push_back(once.medianMs);
      contender->measured.peakMiB = std::max(contender->measured.peakMiB, once.peakMiB);
      contender->measured.growthMiB = std::max(contender->measured.growthMiB, once.growthMiB);
      contender->measured.systemDropMiB = std::max(contender->measured.systemDropMiB, once.systemDropMiB);
      contender->measured.listedDropMiB = std::max(contender->measured.listedDropMiB, once.listedDropMiB);
    }
  for (Contender *contender : contenders) {
    std::vector<double> sorted = contender->ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    Measured &m = contender->measured;
    // Even counts average the two middle times, as Median does.
    m.medianMs = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    m.minMs = sorted.front();
    m.maxMs = sorted.back();
    m.runs = int(n);
    m.loadBefore = load;
    m.loadAfter = LoadAverage();
  }
}

QString Spread(const Contender &contender) {
  // Each value is shown with one decimal. The median is the one RunInTurn stored.
  const auto [low, high] = std::minmax_element(contender.ms.begin(), contender.ms.end());
  return QString("%1 / %2 / %3 ms")
      .arg(*low, 0, 'f', 1)
      .arg(contender.measured.medianMs, 0, 'f', 1)
      .arg(*high, 0, 'f', 1);
}

