// Inserting and removing the one-pixel grid after every tile.
#pragma once

#include <cstdint>

// Each replaces workImage with a 32-bit, fully opaque picture whose whole tiles stand
// one pixel further apart (AddGrid) or closer together (RemoveGrid); the tile map keeps
// its numbers. A picture without a whole tile is left as it is. False only when the new
// picture could not be made (memory, or a side beyond the image library's limit):
// workImage is then unchanged and the grid state must not change either.
bool AddGrid8();
bool AddGrid16();
bool RemoveGrid8();
bool RemoveGrid16();

// Takes the grid out of workImage, a 32-bit picture of whole cells of pitch tile + 1, and
// makes it the width x height picture at depth 24 or 32 whose whole tiles those cells
// hold; edge gives the pixels right of the whole tiles in each of their rows, then the
// rows below them, at that depth. Colours and alpha are copied as they are. Works within
// the picture's own memory where it can, as the four above do; false, with workImage
// unchanged, when memory ran out.
bool RemoveGridInto(int tile, int width, int height, int depth, const uint8_t *edge);
