// Moving whole tiles of workImage to new places within the picture itself.
#pragma once

#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Where each whole tile goes when every tile is put back in the order of its number, by
// its index in reading order: the k-th tile by number goes to the k-th whole-tile
// position, numbers compared as signed values and tiles with equal numbers kept in
// reading order. WholeTileCount() entries, a permutation of 0 .. count - 1. Empty when
// memory ran out.
OwnedBytes<int32_t> RestoreDestinations();

// Moves the whole tile at index i in reading order to index destination[i], for every i,
// within workImage; destination must be a permutation of 0 .. WholeTileCount() - 1 at the
// current cell pitch. Partial edge tiles stay as they are; in a 32-bit picture every place
// keeps its own alpha. Needs scratch of 32 tiles and a flag per tile for each thread that
// walks, of one row of tiles for each thread where the bands are packed, and on a large
// sheet the tiles of one place in 512.
// False, with nothing moved, when that scratch could not be had.
bool ArrangeTiles(std::span<const int32_t> destination);

// Moves every whole tile to where RestoreDestinations() puts it, reporting progress by
// tiles under work already begun. When the map's whole-tile numbers are 0 .. count - 1
// each once (every map the program numbers and swaps), the numbers are the destinations
// and are read from the map itself: no list of the size of the map is made. False, with
// nothing moved, when memory ran out.
bool ArrangeTilesByNumber();

// Where the tiles are moved: in the picture's rows where the system offers large pages
// (Automatic), or over bands of the picture packed so that each tile is one run of
// memory, as it is done where it does not. For tests, which try both.
enum class ArrangeLayout { Automatic, Rows, PackedBands };
void SetArrangeLayout(ArrangeLayout layout);

// How many threads walk the tiles: 0 chooses by the sheet (large sheets on every core, at
// most four), a positive count uses that many on any sheet. For tests.
void SetArrangeThreads(int threads);

// How many threads walk the tiles of a sheet of `count` whole tiles.
int ArrangeThreads(size_t count);
