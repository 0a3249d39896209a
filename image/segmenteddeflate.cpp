#include "image/segmenteddeflate.h"

#include "platform/allocation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace segmenteddeflate {
namespace {

constexpr uint64_t oneSegmentUpTo = 1 << 20; // an input this small is one segment: no sample, no seams
constexpr size_t samplePieces = 16;          // spread evenly over the input
constexpr size_t samplePieceBytes = 32 * 1024;
constexpr uint64_t leastCompressedSegment = 2 * seamAllowance; // as the sample foretells it
constexpr uint64_t mostCompressedSegment = 16 << 20;           // held in memory while in flight
constexpr uint64_t largestSegment = 256 << 20;
constexpr auto progressEvery = std::chrono::milliseconds(20);

// zlib's memory comes from the program's allocator, on the caller's thread only:
// compressors are made before the workers start and ended after they stopped.
voidpf AllocateForZlib(voidpf, uInt items, uInt size) { return AllocateBytes(size_t(items) * size); }
void FreeForZlib(voidpf, voidpf bytes) { FreeBytes(bytes); }

// The two header bytes zlib writes for a deflate stream with a 32 KiB window at level.
void ZlibHeader(int level, uint8_t header[2]) {
  const int levelFlag = level >= 7 ? 3 : level == 6 ? 2 : level >= 2 ? 1 : 0;
  header[0] = 0x78;
  const int flags = levelFlag << 6;
  header[1] = uint8_t(flags + (31 - (header[0] * 256 + flags) % 31) % 31);
}

// Room for the compressed bytes of size input bytes whatever they are: stored blocks
// cost 5 bytes every 16 K at worst, the flush at the end 5 more. Untouched pages cost nothing.
size_t OutputBound(uint64_t size) { return size_t(size + (size >> 8) + 1024); }

struct Segment {
  enum State { Waiting, Queued, Working, Done, Failed };
  uint64_t begin = 0, end = 0;
  bool last = false; // ends the stream with the final block
  State state = Waiting;
  OwnedBytes<uint8_t> output; // capacity bytes, given when the segment is queued
  size_t capacity = 0, produced = 0;
  uint32_t adler = 1; // Adler-32 of the segment's input
};

// The input cut into segments of about segmentBytes each.
std::vector<Segment> Plan(uint64_t size, uint64_t segmentBytes) {
  const uint64_t count = size == 0 ? 1 : (size + segmentBytes - 1) / segmentBytes;
  std::vector<Segment> segments(count);
  for (uint64_t k = 0; k < count; ++k) {
    segments[k].begin = size * k / count;
    segments[k].end = size * (k + 1) / count;
  }
  segments.back().last = true;
  return segments;
}

// Raw deflate (the header and checksum are written here) with the window and memory
// zlib and libpng use by default.
z_stream *NewCompressor(int level) {
  auto *z = static_cast<z_stream *>(AllocateBytes(sizeof(z_stream)));
  if (z == nullptr)
    return nullptr;
  std::memset(z, 0, sizeof *z);
  z->zalloc = AllocateForZlib;
  z->zfree = FreeForZlib;
  if (deflateInit2(z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    FreeBytes(z);
    return nullptr;
  }
  return z;
}

// One compression: the workers, their compressors, and the segments under way.
class Work {
public:
  enum Outcome { Delivered, TooSmall, Failed };

  Work(int level, const Source &source, const Deliver &deliver, const Progress &progress, int threads)
      : level(level), source(source), deliver(deliver), progress(progress), threads(threads) {}
  ~Work();
  bool Start();
  double SampleRatio(uint64_t size);
  Outcome Run(std::vector<Segment> &plan);
  uint32_t Adler() const { return adler; }

private:
  void Worker(z_stream *z, uint8_t *dictionary);
  bool CompressSegment(z_stream &z, uint8_t *dictionary, Segment &segment);
  bool Report();
  bool DeliverSegment(Segment &segment);
  void Drain();

  const int level;
  const Source &source;
  const Deliver &deliver;
  const Progress &progress;
  const int threads;
  std::vector<z_stream *> compressors;           // one a worker
  std::vector<OwnedBytes<uint8_t>> dictionaries; // windowBytes a worker
  std::vector<std::thread> workers;
  std::mutex mutex; // guards what follows up to stopping
  std::condition_variable queued, finished;
  std::vector<Segment> *segments = nullptr;
  size_t taken = 0, queuedCount = 0; // segments taken by a worker, and handed to the workers
  bool stopping = false;
  std::atomic<bool> cancelled{false};
  std::atomic<uint64_t> consumed{0}; // input bytes compressed, over every run
  uint64_t reported = 0;
  uint32_t adler = 1;
};

Work::~Work() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  queued.notify_all();
  for (std::thread &worker : workers)
    worker.join();
  for (z_stream *z : compressors) {
    deflateEnd(z);
    FreeBytes(z);
  }
}

bool Work::Start() {
  for (int t = 0; t < threads; ++t) {
    z_stream *z = NewCompressor(level);
    if (z == nullptr)
      return false;
    compressors.push_back(z);
    dictionaries.push_back(AllocateArray<uint8_t>(windowBytes));
    if (!dictionaries.back())
      return false;
  }
  try {
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([this, t] { Worker(compressors[size_t(t)], dictionaries[size_t(t)].get()); });
  } catch (const std::system_error &) {
    return false; // no thread to be had; the destructor stops those that started
  }
  return true;
}

// How well the input compresses: samplePieces pieces spread over it, each compressed
// alone but primed with the input before it, as the segments are; 0 when the memory for
// it could not be had. Runs on the caller's thread with the first worker's compressor
// and dictionary, before any segment is queued.
double Work::SampleRatio(uint64_t size) {
  z_stream &z = *compressors[0];
  const OwnedBytes<uint8_t> piece = AllocateArray<uint8_t>(samplePieceBytes);
  const size_t outputCapacity = OutputBound(samplePieceBytes);
  const OwnedBytes<uint8_t> output = AllocateArray<uint8_t>(outputCapacity);
  if (!piece || !output)
    return 0;
  uint8_t *const dictionary = dictionaries[0].get();
  const auto copyInto = [this](uint8_t *to, uint64_t begin, uint64_t end) {
    size_t filled = 0;
    source(begin, end, [&](const uint8_t *data, size_t bytes) {
      std::memcpy(to + filled, data, bytes);
      filled += bytes;
      return true;
    });
    return filled;
  };
  uint64_t in = 0, out = 0;
  for (size_t p = 0; p < samplePieces; ++p) {
    const uint64_t begin = (size - samplePieceBytes) * p / (samplePieces - 1);
    const size_t primed = copyInto(dictionary, begin - std::min<uint64_t>(begin, windowBytes), begin);
    const size_t filled = copyInto(piece.get(), begin, begin + samplePieceBytes);
    if (deflateReset(&z) != Z_OK || (primed > 0 && deflateSetDictionary(&z, dictionary, uInt(primed)) != Z_OK))
      return 0;
    z.next_in = piece.get();
    z.avail_in = uInt(filled);
    z.next_out = output.get();
    z.avail_out = uInt(outputCapacity);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
      return 0;
    in += filled;
    out += outputCapacity - z.avail_out;
  }
  return double(in) / double(std::max<uint64_t>(out, 1));
}

// Compresses one segment into its output, primed with the input before it. Runs on a
// worker; nothing here allocates.
bool Work::CompressSegment(z_stream &z, uint8_t *dictionary, Segment &segment) {
  if (deflateReset(&z) != Z_OK)
    return false;
  if (segment.begin > 0) {
    const size_t primed = size_t(std::min<uint64_t>(windowBytes, segment.begin));
    size_t filled = 0;
    const bool copied = source(segment.begin - primed, segment.begin, [&](const uint8_t *data, size_t size) {
      std::memcpy(dictionary + filled, data, size);
      filled += size;
      return true;
    });
    if (!copied || deflateSetDictionary(&z, dictionary, uInt(filled)) != Z_OK)
      return false;
  }
  z.next_out = segment.output.get();
  z.avail_out = uInt(segment.capacity);
  uint32_t adler = 1;
  const bool fed = source(segment.begin, segment.end, [&](const uint8_t *data, size_t size) {
    if (cancelled.load(std::memory_order_relaxed))
      return false;
    if (size == 0)
      return true;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = uInt(size);
    // The output has room for the worst case, so each call takes the whole piece.
    if (deflate(&z, Z_NO_FLUSH) != Z_OK || z.avail_in != 0)
      return false;
    adler = uint32_t(adler32(adler, data, uInt(size)));
    consumed.fetch_add(size, std::memory_order_relaxed);
    return true;
  });
  if (!fed)
    return false;
  const int result = deflate(&z, segment.last ? Z_FINISH : Z_SYNC_FLUSH);
  segment.produced = segment.capacity - z.avail_out;
  segment.adler = adler;
  return segment.last ? result == Z_STREAM_END : result == Z_OK && z.avail_out > 0;
}

void Work::Worker(z_stream *z, uint8_t *dictionary) {
  std::unique_lock lock(mutex);
  for (;;) {
    queued.wait(lock, [this] { return stopping || taken < queuedCount; });
    if (stopping)
      return;
    Segment &segment = (*segments)[taken++];
    segment.state = Segment::Working;
    lock.unlock();
    const bool compressed = CompressSegment(*z, dictionary, segment);
    lock.lock();
    segment.state = compressed ? Segment::Done : Segment::Failed;
    finished.notify_all();
  }
}

bool Work::Report() {
  reported = std::max(reported, consumed.load(std::memory_order_relaxed));
  return !progress || progress(reported);
}

bool Work::DeliverSegment(Segment &segment) {
  if (!deliver(segment.output.get(), segment.produced))
    return false;
  adler = uint32_t(adler32_combine(adler, segment.adler, z_off_t(segment.end - segment.begin)));
  segment.output.reset();
  return true;
}

// Takes back the segments not yet taken and waits for those being compressed.
void Work::Drain() {
  cancelled = true;
  std::unique_lock lock(mutex);
  queuedCount = taken;
  finished.wait(lock, [this] {
    return std::none_of(segments->begin(), segments->end(),
                        [](const Segment &s) { return s.state == Segment::Working; });
  });
  segments = nullptr;
  cancelled = false;
}

// Compresses the planned segments and hands out their bytes in order, once the seams are
// paid for: TooSmall (nothing handed out) when the whole stream does not pay for them.
Work::Outcome Work::Run(std::vector<Segment> &plan) {
  {
    std::lock_guard lock(mutex);
    segments = &plan;
    taken = queuedCount = 0;
  }
  const size_t count = plan.size();
  const uint64_t seamsCost = seamAllowance * (count - 1);
  const size_t inFlight = size_t(threads) + 1;
  uint64_t compressed = 0;
  size_t ready = 0, delivered = 0; // segments done in order; segments handed out
  const auto fail = [this] {
    Drain();
    return Failed;
  };
  while (ready < count) {
    while (queuedCount < count && queuedCount - ready < inFlight) {
      Segment &segment = plan[queuedCount];
      segment.capacity = OutputBound(segment.end - segment.begin);
      segment.output = AllocateArray<uint8_t>(segment.capacity);
      if (!segment.output)
        return fail();
      {
        std::lock_guard lock(mutex);
        segment.state = Segment::Queued;
        ++queuedCount;
      }
      queued.notify_one();
    }
    Segment::State state;
    {
      std::unique_lock lock(mutex);
      Segment &next = plan[ready];
      finished.wait_for(lock, progressEvery,
                        [&next] { return next.state == Segment::Done || next.state == Segment::Failed; });
      state = next.state;
    }
    if (state == Segment::Failed || !Report())
      return fail();
    if (state != Segment::Done)
      continue;
    compressed += plan[ready].produced;
    ++ready;
    if (compressed >= seamsCost)
      for (; delivered < ready; ++delivered)
        if (!DeliverSegment(plan[delivered]))
          return fail();
  }
  {
    std::lock_guard lock(mutex);
    segments = nullptr;
  }
  return delivered == count ? Delivered : TooSmall;
}

} // namespace

int DefaultThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)); }

uint64_t SegmentBytes(uint64_t size, double ratio, int threads) {
  if (size <= oneSegmentUpTo)
    return size;
  const auto scaled = [ratio](uint64_t compressedBytes) {
    return uint64_t(std::min(double(compressedBytes) * std::max(ratio, 1.0), double(largestSegment)));
  };
  const uint64_t lower = scaled(leastCompressedSegment);
  const uint64_t upper = std::max(lower, scaled(mostCompressedSegment));
  const uint64_t fewPerCore = (size + 4 * uint64_t(threads) - 1) / (4 * uint64_t(threads));
  const uint64_t bytes = std::clamp(fewPerCore, lower, upper);
  if (bytes >= size)
    return size;
  const uint64_t count = (size + bytes - 1) / bytes;
  return (size + count - 1) / count;
}

bool Compress(int level, uint64_t size, const Source &source, const Deliver &deliver, const Progress &progress,
              int threads) {
  threads = threads > 0 ? threads : DefaultThreads();
  Work work(level, source, deliver, progress, threads);
  if (!work.Start())
    return false;
  uint8_t header[2];
  ZlibHeader(level, header);
  if (!deliver(header, 2))
    return false;
  const double ratio = size <= oneSegmentUpTo ? 1 : work.SampleRatio(size);
  if (ratio == 0)
    return false;
  const uint64_t segmentBytes = SegmentBytes(size, ratio, threads);
  std::vector<Segment> plan = Plan(size, segmentBytes);
  Work::Outcome outcome = work.Run(plan);
  if (outcome == Work::TooSmall) {
    plan = Plan(size, size); // the seams would cost more than allowed: one segment
    outcome = work.Run(plan);
  }
  if (outcome != Work::Delivered)
    return false;
  const uint32_t adler = work.Adler();
  const uint8_t checksum[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
  return deliver(checksum, 4);
}

} // namespace segmenteddeflate
