// What Add Grid and Remove Grid need to be undone, and how each is undone and redone.
//
// Every 32-bit picture is fully opaque: pictures are opened at 24 bits, the grid
// operations write alpha 255, and swaps and restores move colours while every place keeps
// its alpha. So a grid operation loses no alpha worth keeping, and what it loses besides
// is small: Add Grid crops the partial tiles at the right and bottom edge and the 24-bit
// depth; Remove Grid drops the lines, which are all one colour unless something other
// than Add Grid drew them.
#pragma once

#include "app/state.h"
#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>

struct GridRecord {
  int tile = 16;                        // T: the tile size the operation ran at
  bool unchanged = true;                // no whole tile: the operation left the picture as it was
  int width = 0, height = 0, depth = 0; // the picture before the operation
  int32_t colour = 0;                   // colour of the lines Add Grid drew, or that Remove Grid dropped
  // Add Grid: the cropped edge, at the old depth: the right strip of the whole tile rows,
  // then the bottom rows. Remove Grid: the line pixels in the order of their rows, when
  // they are not all one colour. Empty when the colour says everything.
  OwnedBytes<uint8_t> pixels;
  size_t bytes = 0;
};

// Called before the operation on workImage at tile size tile; false when the memory for
// the record could not be had. Each asks for memory exactly once, also for a record that
// holds no pixels, so that running out can be tried at every record.
bool RecordAddGrid(GridRecord &record, int tile);
bool RecordRemoveGrid(GridRecord &record, int tile);

// Each brings workImage to the picture before or after the operation, exactly. False,
// with workImage unchanged, when the memory for the new picture could not be had.
bool UndoAddGrid(const GridRecord &record);
bool RedoAddGrid(const GridRecord &record);
bool UndoRemoveGrid(const GridRecord &record);
bool RedoRemoveGrid(const GridRecord &record);

// Add Grid or Remove Grid as a step of the history.
class GridStep {
public:
  // Before Add Grid (gridOn 0) or Remove Grid (gridOn 1) at the current tile size.
  // Without a picture there is nothing to record.
  GridStep();

  bool Finish(); // the step changed gridOn
  bool Kept() const { return kept; }
  bool Undo();
  bool Redo();
  size_t Bytes() const { return sizeof(GridStep) + record.bytes; }

private:
  GridRecord record;
  SheetFlags before, after;
  bool active = false, adds = false, kept = false;
};
