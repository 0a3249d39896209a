// One zlib stream compressed in pieces on every core, as pigz makes it.
//
// The input is cut into segments of segmentBytes. Each is compressed on its own, primed
// with the 32 KiB of input before it as its dictionary, and ended by a sync flush (the
// last one by the final block), so the pieces join on byte boundaries into one valid
// deflate stream; it goes out behind one zlib header and ends with the Adler-32 of the
// whole input. Any inflater reads it as it reads the stream of a single deflater, and it
// is about as small (five bytes more a segment for the flushes, a little less or more
// where the segment starts cut a match short).
//
// The caller's thread cuts the input and hands out the bytes in order; worker threads
// only compress. Work in flight is bounded, so memory stays a few segments however large
// the input.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SegmentedDeflate {
public:
  static constexpr size_t segmentBytes = 128 * 1024;
  static constexpr size_t windowBytes = 32 * 1024; // what deflate can refer back to

  // deliver receives the stream's bytes in order; when it returns false the work stops.
  SegmentedDeflate(int level, std::function<bool(const uint8_t *, size_t)> deliver);
  // Stops the workers, waiting for the segments they are compressing.
  ~SegmentedDeflate();
  SegmentedDeflate(const SegmentedDeflate &) = delete;
  SegmentedDeflate &operator=(const SegmentedDeflate &) = delete;

  // Sets up the buffers and compressors and starts the workers. False when memory or a
  // thread could not be had.
  bool Start();
  // Takes more input. False once anything has failed: memory, a compressor, or deliver.
  bool Add(const uint8_t *data, size_t size);
  // Compresses the rest, hands out everything and the checksum. False as Add.
  bool Finish();

  struct Job; // one segment on its way: filled, compressed, handed out

private:
  static bool Compress(void *compressor, Job &job);
  int StateOf(const Job &job);
  bool Submit(bool last);
  bool DeliverOldest();
  void Work(void *compressor);
  void Stop();

  const int level;
  const std::function<bool(const uint8_t *, size_t)> deliver;
  std::vector<std::unique_ptr<Job>> jobs; // a ring: filled, compressed and emitted in turn
  std::vector<void *> compressors;        // one z_stream a worker
  std::vector<std::thread> workers;
  size_t filling = 0;     // the job taking input now
  size_t oldest = 0;      // the oldest job not yet emitted
  size_t inFlight = 0;    // jobs submitted and not yet emitted
  uint64_t submitted = 0; // jobs submitted so far
  uint32_t adler = 1;     // Adler-32 of the input so far, as segments are emitted
  bool failed = false;    // set by the caller's thread only
  std::mutex mutex;       // guards the jobs' states and stopping
  std::condition_variable queued, finished;
  bool stopping = false;
};
