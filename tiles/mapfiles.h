// Map files for zirf-tiles: read into the tile map and written from a list of numbers, in
// the format the window reads and writes.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

// Reads the map at path ("-": standard input) into the whole-tile cells of the tile map,
// which must already be built for the picture. The file must hold exactly one line per
// whole tile: a map of another size says it was made for another picture or tile size.
bool ReadTileMap(const QString &path);

// Writes numbers, one line each, as the window saves a map.
bool WriteTileMap(const QString &path, std::span<const int32_t> numbers);
