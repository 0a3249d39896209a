// One zlib stream compressed in pieces on every core, as pigz makes it.
//
// The input is cut into segments sized from the input itself: a few a core, but none so
// small that its seams show. Each segment is compressed on its own, primed with the
// 32 KiB of input before it as its dictionary, and ended by a sync flush (the last one by
// the final block), so the pieces join on byte boundaries into one valid deflate stream;
// it goes out behind one zlib header and ends with the Adler-32 of the whole input. Any
// inflater reads it as it reads the stream of a single deflater.
//
// Size: each seam costs a block header and the flush, some 5 to 50 bytes. The segments
// are made large enough, from a sample of the input compressed up front, that their
// seams cost far less than 0.1 % of the stream; and the seams are paid for before a byte
// goes out: until the segments done hold seamAllowance compressed bytes a seam, their
// output is held back, and when the whole stream is smaller than that it is compressed
// again as one segment. Small inputs are one segment from the start: exactly zlib's
// own stream.
//
// Memory: the workers read the input where it lies; what is held is the compressed
// output of the segments in flight (a few times the threads), each at most a few MiB
// for incompressible input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace segmenteddeflate {

// Hands take the input's bytes [begin, end) in order, in pieces straight from where they
// lie; false as soon as take returns false. Called on worker threads, several at once
// for different ranges.
using Take = std::function<bool(const uint8_t *data, size_t size)>;
using Source = std::function<bool(uint64_t begin, uint64_t end, const Take &take)>;
// Receives the stream's bytes in order, on the caller's thread; false stops the work.
using Deliver = std::function<bool(const uint8_t *data, size_t size)>;
// Told on the caller's thread, often while the work runs, how many input bytes have been
// compressed (never fewer than the time before); false stops the work (cancelled).
using Progress = std::function<bool(uint64_t bytesDone)>;

constexpr size_t windowBytes = 32 * 1024; // what deflate can refer back to
// Compressed bytes each seam must be paid with: a seam costs at most about 50 bytes, so
// this keeps the seams below 0.1 % of the stream with room to spare.
constexpr uint64_t seamAllowance = 128 * 1024;

// How many threads compress when none are asked for: one a core.
int DefaultThreads();

// The bytes a segment of an input of size bytes holds when a sample of it compresses by
// ratio on threads threads; size itself for one segment.
uint64_t SegmentBytes(uint64_t size, double ratio, int threads);

// Compresses the size bytes of source at level into one zlib stream on threads worker
// threads (0: DefaultThreads). False when memory or a thread could not be had, deliver
// refused bytes, or progress cancelled.
bool Compress(int level, uint64_t size, const Source &source, const Deliver &deliver, const Progress &progress = {},
              int threads = 0);

} // namespace segmenteddeflate
