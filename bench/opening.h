// Opening a picture through the helper process against a bare QImageReader::read in
// this process, at side x side: time, and the peak memory of both processes together.
#pragma once

void BenchOpenThroughHelper(int side);

// The cost of refusing a lying file inside the helper against the check alone in-process.
void BenchChecksAgainstHelper();
