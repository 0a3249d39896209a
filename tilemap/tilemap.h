// The tile map: for every tile position of workImage, the number of the tile that now
// stands there. A tile's number is its position in reading order (rows top to bottom,
// columns left to right) when the map was numbered.
#pragma once

#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern std::vector<int32_t> tileMap; // (tileCols + 1) x (tileRows + 1) cells, column by column

// Makes room in tileMap for count cells, in large pages where the system offers them:
// following the cycles of a 32767-pixel sheet of 8 x 8 tiles reads its 64 MiB at random,
// and in small pages each read waits on an address translation. The cells are undefined
// until assigned.
void ReserveTileMap(size_t count);
extern int tileCols;                 // whole tile columns of the picture when the map was built
extern int tileRows;                 // whole tile rows of the picture when the map was built

// Cell (col, row) for 0 <= col <= tileCols, 0 <= row <= tileRows. Column tileCols and
// row tileRows are the spare cells of the partial edge tiles.
inline int32_t &TileCell(int col, int row) { return tileMap[size_t(col) * size_t(tileRows + 1) + size_t(row)]; }

// The map before any picture: bounds 1 and 1, four cells of 0.
void CreateStartTileMap();

// Builds a fresh map for workImage at the current cell pitch, numbering every whole
// tile in reading order, and sets remapped. Without a picture the bounds are 0 and 0.
void InitTileMap();

// The map fits the picture at the current cell pitch. A map that does not is left alone
// rather than read past the picture's edges.
bool MapFitsPicture();

// The map is numbered as InitTileMap numbers it for its own bounds: every whole tile in
// reading order, the spare cells 0.
bool IsFreshTileMap();

// The cells are stored column by column, but maps are read, written and restored in
// reading order. These go through a band of rows at a time, so that each column's cells
// of the band are touched together rather than one cell in every column in turn.

// How many whole tiles the map holds: tileCols x tileRows.
size_t WholeTileCount();

// Room for count tile numbers (at least one); empty when memory ran out.
OwnedBytes<int32_t> AllocateTileNumbers(size_t count);

// The numbers of the whole-tile cells in reading order (the spare column and row left
// out), WholeTileCount() of them; empty when memory ran out.
OwnedBytes<int32_t> WholeTileNumbers();

// Puts the whole-tile numbers of a band of rows, starting at row firstRow, into numbers in
// reading order: rowsInBand (at most tileRowBand) x tileCols values.
void GetWholeTileRows(int firstRow, int rowsInBand, int32_t *numbers);

// Stores the next band of rows of whole-tile numbers, in reading order, starting at row
// firstRow: rowsInBand x tileCols values. Cells beyond the band are left alone.
void SetWholeTileRows(int firstRow, int rowsInBand, const int32_t *numbers);

// Rows a band holds: their cells of one column fill a few cache lines.
constexpr int tileRowBand = 16;
