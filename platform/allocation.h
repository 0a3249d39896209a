// Memory that the program's work may fail to get. Every picture, every buffer that a
// writer or reader sets up and every list of tile numbers a step works through is asked
// for through here first, so that running out of memory at any of these points can be
// tried on purpose: the work that asked must then stop and leave the picture, its map
// and every file as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Asks whether an allocation may go ahead; false when a failure was injected here. The
// caller then gives up as it would when the allocation itself had failed.
bool MayAllocate();

// malloc behind MayAllocate: nullptr when a failure was injected or memory ran out.
// Free with FreeBytes.
void *AllocateBytes(size_t bytes);
void FreeBytes(void *bytes);

// For tests: the allocation after `count` more that succeed fails, once; -1 injects
// nothing. Counting starts again at every call.
void FailAllocationAfter(int64_t count);

// How many allocations were asked for since the last FailAllocationAfter.
int64_t AllocationsAsked();

// Frees a buffer from AllocateBytes when it goes out of scope.
struct FreeBytesDeleter {
  void operator()(void *bytes) const { FreeBytes(bytes); }
};
template <typename T> using OwnedBytes = std::unique_ptr<T[], FreeBytesDeleter>;

// count elements of T (plain bytes or numbers) from AllocateBytes; empty when that failed.
template <typename T> OwnedBytes<T> AllocateArray(size_t count) {
  return OwnedBytes<T>(static_cast<T *>(AllocateBytes(count * sizeof(T))));
}
