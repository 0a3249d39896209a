#include "image/segmenteddeflate.h"

#include "platform/allocation.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <zlib.h>

struct SegmentedDeflate::Job {
  enum State { Free, Queued, Working, Done, Failed };
  State state = Free;
  uint64_t sequence = 0;     // order of submission: workers take the earliest queued job
  OwnedBytes<uint8_t> input; // primed bytes of dictionary, then size bytes of the segment
  size_t primed = 0, size = 0;
  bool last = false;          // ends the stream with the final block
  OwnedBytes<uint8_t> output; // outputCapacity bytes
  size_t outputCapacity = 0, produced = 0;
  uint32_t adler = 1; // Adler-32 of the segment's bytes
};

namespace {

// zlib's memory comes from the program's allocator, on the caller's thread only:
// compressors are made in Start and ended in Stop.
voidpf AllocateForZlib(voidpf, uInt items, uInt size) { return AllocateBytes(size_t(items) * size); }
void FreeForZlib(voidpf, voidpf bytes) { FreeBytes(bytes); }

// The two header bytes zlib writes for a deflate stream with a 32 KiB window at level.
void ZlibHeader(int level, uint8_t header[2]) {
  const int levelFlag = level >= 7 ? 3 : level == 6 ? 2 : level >= 2 ? 1 : 0;
  header[0] = 0x78;
  const int flags = levelFlag << 6;
  header[1] = uint8_t(flags + (31 - (header[0] * 256 + flags) % 31) % 31);
}

} // namespace

// Compresses the job's segment with z, reset and primed with the job's dictionary. Runs
// on a worker; nothing here allocates.
bool SegmentedDeflate::Compress(void *compressor, Job &job) {
  z_stream &z = *static_cast<z_stream *>(compressor);
  if (deflateReset(&z) != Z_OK)
    return false;
  if (job.primed > 0 && deflateSetDictionary(&z, job.input.get(), uInt(job.primed)) != Z_OK)
    return false;
  const uint8_t *segment = job.input.get() + job.primed;
  z.next_in = const_cast<Bytef *>(segment);
  z.avail_in = uInt(job.size);
  z.next_out = job.output.get();
  z.avail_out = uInt(job.outputCapacity);
  const int result = deflate(&z, job.last ? Z_FINISH : Z_SYNC_FLUSH);
  job.produced = job.outputCapacity - z.avail_out;
  job.adler = uint32_t(adler32(1, segment, uInt(job.size)));
  // The output has room for the worst case, so one call does it all.
  return job.last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0 && z.avail_out > 0;
}

SegmentedDeflate::SegmentedDeflate(int level, std::function<bool(const uint8_t *, size_t)> deliver)
    : level(level), deliver(std::move(deliver)) {}

SegmentedDeflate::~SegmentedDeflate() { Stop(); }

bool SegmentedDeflate::Start() {
  const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  uLong outputCapacity = 0;
  for (int t = 0; t < threads; ++t) {
    auto *z = static_cast<z_stream *>(AllocateBytes(sizeof(z_stream)));
    if (z == nullptr)
      return false;
    std::memset(z, 0, sizeof *z);
    z->zalloc = AllocateForZlib;
    z->zfree = FreeForZlib;
    // Raw deflate (the header and checksum are written here) with the window and memory
    // libpng uses for unfiltered rows.
    if (deflateInit2(z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      FreeBytes(z);
      return false;
    }
    compressors.push_back(z);
    outputCapacity = deflateBound(z, segmentBytes) + 64; // room for the flush and the final block
  }
  for (int j = 0; j < 2 * threads + 2; ++j) { // enough for every worker to find work waiting
    auto job = std::make_unique<Job>();
    job->input = AllocateArray<uint8_t>(windowBytes + segmentBytes);
    job->output = AllocateArray<uint8_t>(outputCapacity);
    job->outputCapacity = outputCapacity;
    if (!job->input || !job->output)
      return false;
    jobs.push_back(std::move(job));
  }
  try {
    for (void *z : compressors)
      workers.emplace_back([this, z] { Work(z); });
  } catch (const std::system_error &) {
    return false; // no thread to be had; the destructor stops those that started
  }
  uint8_t header[2];
  ZlibHeader(level, header);
  failed = !deliver(header, 2);
  return !failed;
}

bool SegmentedDeflate::Add(const uint8_t *data, size_t size) {
  while (size > 0 && !failed) {
    Job &job = *jobs[filling];
    const size_t take = std::min(size, segmentBytes - job.size);
    std::memcpy(job.input.get() + job.primed + job.size, data, take);
    job.size += take;
    data += take;
    size -= take;
    if (job.size == segmentBytes && !Submit(false))
      return false;
  }
  return !failed;
}

// Hands the filling job to the workers and makes the next one ready: free, and primed
// with the last windowBytes of the segment just handed over.
bool SegmentedDeflate::Submit(bool last) {
  Job &job = *jobs[filling];
  job.last = last;
  {
    std::lock_guard lock(mutex);
    job.sequence = submitted++;
    job.state = Job::Queued;
  }
  queued.notify_one();
  ++inFlight;
  if (last)
    return true;
  filling = (filling + 1) % jobs.size();
  Job &next = *jobs[filling];
  while (StateOf(next) != Job::Free) // still in flight: the oldest, as the ring is full
    if (!DeliverOldest())
      return false;
  next.primed = std::min(windowBytes, job.size);
  std::memcpy(next.input.get(), job.input.get() + job.primed + job.size - next.primed, next.primed);
  next.size = 0;
  return true;
}

int SegmentedDeflate::StateOf(const Job &job) {
  std::lock_guard lock(mutex);
  return job.state;
}

// Waits for the oldest job in flight and hands its bytes out.
bool SegmentedDeflate::DeliverOldest() {
  Job &job = *jobs[oldest];
  {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&job] { return job.state == Job::Done || job.state == Job::Failed; });
  }
  if (job.state == Job::Failed || !deliver(job.output.get(), job.produced)) {
    failed = true;
    return false;
  }
  adler = uint32_t(adler32_combine(adler, job.adler, z_off_t(job.size)));
  {
    std::lock_guard lock(mutex);
    job.state = Job::Free;
  }
  oldest = (oldest + 1) % jobs.size();
  --inFlight;
  return true;
}

bool SegmentedDeflate::Finish() {
  if (failed || !Submit(true))
    return false;
  while (inFlight > 0)
    if (!DeliverOldest())
      return false;
  const uint8_t checksum[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
  failed = !deliver(checksum, 4);
  Stop();
  return !failed;
}

void SegmentedDeflate::Work(void *compressor) {
  std::unique_lock lock(mutex);
  for (;;) {
    Job *next = nullptr;
    queued.wait(lock, [&] {
      next = nullptr;
      for (const auto &job : jobs)
        if (job->state == Job::Queued && (next == nullptr || job->sequence < next->sequence))
          next = job.get();
      return stopping || next != nullptr;
    });
    if (stopping)
      return;
    next->state = Job::Working;
    lock.unlock();
    const bool compressed = Compress(compressor, *next);
    lock.lock();
    next->state = compressed ? Job::Done : Job::Failed;
    finished.notify_all();
  }
}

void SegmentedDeflate::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  queued.notify_all();
  for (std::thread &worker : workers)
    worker.join();
  workers.clear();
  for (void *z : compressors) {
    deflateEnd(static_cast<z_stream *>(z));
    FreeBytes(z);
  }
  compressors.clear();
}
