// Opening a picture through the helper process against bare libpng and libjpeg in this
// process, at side x side: time, and the peak memory of both processes together.
#pragma once

#include "bench/measure.h"

#include <QString>
#include <utility>

// OpenImage of path against a bare libpng or libjpeg decode of it (by the name's ending)
// into a warm buffer and into fresh memory, on one core, runs taking turns; loaded turns
// false when any run did not give a side x side picture. No picture is left open.
struct Opening {
  Measured opened, warm, fresh;
};
Opening MeasureOpenAgainstBareDecoder(const QString &path, int side, int runs, bool &loaded);

void BenchOpenThroughHelper(int side);

// The cost of refusing a lying file inside the helper against the check alone in-process.
void BenchChecksAgainstHelper();
