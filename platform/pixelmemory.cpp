#include "platform/pixelmemory.h"

#include "platform/sanitizer.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/mman.h>

namespace {

constexpr size_t largePage = size_t(2) << 20;

size_t RoundUp(size_t bytes) { return (bytes + largePage - 1) / largePage * largePage; }

} // namespace

#ifdef ZIRF_ADDRESS_SANITIZER
// Under AddressSanitizer the pixels come from its allocator, which checks every access to
// them and holds them to the cap on one allocation that the fault tests run under; large
// pages do not matter there.
uint8_t *MapPixels(size_t bytes, size_t &mapped) {
  // Out of address space, its allocator ends the process instead of giving nullptr: the
  // room is tried first with a mapping that is given back at once.
  const size_t asked = bytes == 0 ? 1 : bytes;
  void *room = mmap(nullptr, asked, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED)
    return nullptr;
  munmap(room, asked);
  auto *pixels = static_cast<uint8_t *>(std::malloc(asked));
  if (pixels)
    mapped = bytes;
  return pixels;
}

uint8_t *GrowPixels(uint8_t *pixels, size_t &mapped, size_t bytes) {
  if (bytes <= mapped)
    return pixels;
  auto *grown = static_cast<uint8_t *>(std::realloc(pixels, bytes));
  if (grown)
    mapped = bytes;
  return grown;
}

void UnmapPixels(uint8_t *pixels, size_t) { std::free(pixels); }

void PreparePixels(uint8_t *, uint8_t *) {}
#else
namespace {

// Address room of `bytes` (a multiple of 2 MiB) starting on a 2 MiB boundary, with no
// memory behind it yet: the room of a larger mapping, trimmed at both ends.
uint8_t *Reserve(size_t bytes) {
  void *room = mmap(nullptr, bytes + largePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED)
    return nullptr;
  const uintptr_t begin = uintptr_t(room), first = RoundUp(begin);
  if (first > begin)
    munmap(room, first - begin);
  if (const size_t tail = begin + largePage - first; tail > 0)
    munmap(reinterpret_cast<void *>(first + bytes), tail);
  return reinterpret_cast<uint8_t *>(first);
}

} // namespace

uint8_t *MapPixels(size_t bytes, size_t &mapped) {
  const size_t length = RoundUp(bytes == 0 ? 1 : bytes);
  uint8_t *pixels = Reserve(length);
  if (!pixels)
    return nullptr;
  if (mmap(pixels, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
    munmap(pixels, length);
    return nullptr;
  }
  madvise(pixels, length, MADV_HUGEPAGE);
  mapped = length;
  return pixels;
}

uint8_t *GrowPixels(uint8_t *pixels, size_t &mapped, size_t bytes) {
  if (bytes <= mapped)
    return pixels;
  const size_t length = RoundUp(bytes);
  void *grown = mremap(pixels, mapped, length, 0); // where the room after it is free
  if (grown == MAP_FAILED) {
    // Elsewhere, on a boundary of its own: the page tables move as they are.
    uint8_t *room = Reserve(length);
    if (!room)
      return nullptr;
    grown = mremap(pixels, mapped, length, MREMAP_MAYMOVE | MREMAP_FIXED, room);
    if (grown == MAP_FAILED) {
      munmap(room, length);
      return nullptr;
    }
  }
  madvise(grown, length, MADV_HUGEPAGE);
  mapped = length;
  return static_cast<uint8_t *>(grown);
}

void UnmapPixels(uint8_t *pixels, size_t mapped) {
  if (pixels)
    munmap(pixels, mapped);
}

void PreparePixels(uint8_t *begin, uint8_t *end) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older systems refuse it and fault page by page
#endif
  const uintptr_t page = 4096;
  const uintptr_t first = uintptr_t(begin) / page * page, last = (uintptr_t(end) + page - 1) / page * page;
  if (last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
}
#endif

void PreferLargePages(void *begin, size_t bytes) {
  const uintptr_t first = RoundUp(uintptr_t(begin)), last = (uintptr_t(begin) + bytes) / largePage * largePage;
  if (last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

bool LargePagesOffered() {
  static const bool offered = [] {
    std::string setting;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), setting);
    return !setting.empty() && setting.find("[never]") == std::string::npos;
  }();
  return offered;
}
