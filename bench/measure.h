// Timing, memory and table rows shared by the benchmark's operations.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What one operation cost over its runs: the fastest, median and slowest wall time, the
// median CPU time of the whole process (every thread) a run, the highest resident memory
// seen during any of them (absolute, and above what was resident just before), and the
// machine's one-minute load average as the runs began and as they ended.
struct Measured {
  double medianMs = 0;
  double peakMiB = 0;
  double growthMiB = 0;
  double minMs = 0, maxMs = 0;
  double cpuMs = 0; // median
  int runs = 0;
  double loadBefore = 0, loadAfter = 0;
  // The largest drop of the system's available memory (MemAvailable) during a run, below
  // what was available just before it: shared memory and other processes' (the decoding
  // helper's) count here, where the process's own high-water mark does not see them.
  double systemDropMiB = 0;
  // The same drop with the free pages the kernel holds in its per-CPU lists counted as
  // available. Memory that is given back (a hole punched in shared memory, an unmapped
  // picture) is parked there first: on this machine's kernel the lists grow to hundreds
  // of MiB while memory is given back and taken again, and MemAvailable does not count
  // them. The goals on system memory are judged by this figure.
  double listedDropMiB = 0;
};

// Runs prepare (untimed) and then op (timed) `runs` times.
Measured Measure(int runs, const std::function<void()> &prepare, const std::function<void()> &op);

// The same for op and its floor, their runs taking turns, so that neither gains from
// going second (a warmer file cache, a quieter machine).
std::pair<Measured, Measured> MeasureAlternately(int runs, const std::function<void()> &prepare,
                                                 const std::function<void()> &op,
                                                 const std::function<void()> &floorPrepare,
                                                 const std::function<void()> &floor);

// One contender of a comparison; its runs take turns with the others'.
struct Contender {
  std::function<void()> prepare, op;
  std::vector<double> ms;
  Measured measured; // median, fastest and slowest time, highest peak, growth and drop over all runs
};

// The contenders' runs take turns, and the order is reversed every round (ABC CBA ABC
// ...), so that none always follows the same other.
void RunInTurn(int runs, const std::vector<Contender *> &contenders);

// "min / median / max ms" of a contender's runs.
QString Spread(const Contender &contender);

// "−drop / −drop with the per-CPU lists" of available system memory, in MiB.
QString SystemDrop(const Measured &measured);

// One line of the result table on stdout: the operation against its floor (its median
// only; no floor when floorName is empty).
void PrintRow(const QString &operation, const QString &size, const Measured &measured, const QString &floorName,
              double floorMs, const QString &goal, bool met);
// The same with the floor's spread and load shown too.
void PrintRow(const QString &operation, const QString &size, const Measured &measured, const QString &floorName,
              const Measured &floor, const QString &goal, bool met);

// A line of the growth table: one operation at one picture size, and its cost a million
// pixels, to show that the cost grows with the picture and no faster.
void PrintGrowthRow(const QString &operation, int width, int height, const Measured &measured);

// A line of the notes printed below the table.
void PrintNote(const QString &text);

// The system's available memory (MemAvailable) now, in bytes.
double AvailableBytes();

// Waits until the system's available memory, the per-CPU lists' free pages counted, has
// held still for 2.5 s (at most 10 s). On a virtual machine with free page reporting, the
// kernel takes free 2 MiB blocks off its lists in batches of 64 MiB about two seconds after
// memory was given back, to report them to the host, and counts them as neither free nor
// available meanwhile: a step measured then would show that as a drop of its own.
void SettleMemory();

// User and system time of every thread of this process so far, in ms.
double CpuMs();

// This process's resident memory (VmRSS) now, in bytes.
double ResidentBytes();

// The one-minute load average now.
double LoadAverage();

double MiB(double bytes);
