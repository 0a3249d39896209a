// Memory for the pixels of large pictures: mappings of their own that start on a 2 MiB
// boundary, asked for large pages. A picture in them is walked with one TLB entry for
// every 2 MiB instead of every 4 KiB, and its first write to each 2 MiB costs one fault
// instead of 512. Growing keeps the boundary, so the large pages move with the mapping
// instead of being split into small ones (as they are when a mapping moves by an amount
// that is not a multiple of 2 MiB, which realloc does).
#pragma once

#include <cstddef>
#include <cstdint>

// A mapping of at least bytes, nullptr when the system has no room. mapped gets its length.
uint8_t *MapPixels(size_t bytes, size_t &mapped);

// Makes the mapping at pixels (mapped bytes long) hold at least bytes; its bytes stay.
// Gives where it lies now (it may move, nothing is copied) and updates mapped; nullptr,
// and the mapping as it was, when the system has no room.
uint8_t *GrowPixels(uint8_t *pixels, size_t &mapped, size_t bytes);

void UnmapPixels(uint8_t *pixels, size_t mapped);

// Gives the pages between begin and end their memory now, ready to be written, where the
// system can (pages that have it are left as they are). Writing a page the system has
// just cleared finds its lines still in the caches, and streaming stores into cached
// lines cost more than the clearing: work that streams into fresh memory asks for it
// some megabytes ahead of where it writes.
void PreparePixels(uint8_t *begin, uint8_t *end);

// Asks for large pages for the whole 2 MiB blocks within the bytes at begin, memory from
// malloc that is not written yet: a new picture then costs one fault for every 2 MiB
// instead of 512, and a table read at random all over (the tile map while Reset Map
// follows its cycles) takes one TLB entry for every 2 MiB.
void PreferLargePages(void *begin, size_t bytes);

// Whether the system gives large pages to memory that asks for them.
bool LargePagesOffered();
