// A step that changes the tile map and may change tileSize and remapped (Reset Map, a
// tile-mode change, a map read) as a step of the history. The record keeps the map on the
// other side of the step; a restore's arrangement of the tiles is computed again from
// that map rather than kept.
#pragma once

#include "app/state.h"
#include "platform/allocation.h"

#include <cstddef>
#include <cstdint>

class MapStep {
public:
  // Before the step. restores: the step puts the tiles back in the order of the map as
  // it is now, before anything else changes. Without a picture there is nothing to record.
  explicit MapStep(bool restores);

  bool Finish();
  bool Kept() const { return kept; }
  bool Undo();
  bool Redo();
  size_t Bytes() const { return sizeof(MapStep) + otherMap.count * sizeof(int32_t); }

  // Every cell of the tile map, the spare column and row included, and its bounds.
  struct SavedMap {
    OwnedBytes<int32_t> cells;
    size_t count = 0;
    int cols = 0, rows = 0;
  };

private:
  SavedMap otherMap; // the map before the step while it is done, after it while undone
  SheetFlags before, after;
  int colsBefore = 0, rowsBefore = 0;
  bool active = false;      // a picture was open: the step is one of the history
  bool arranged = false;    // the tiles were put back in the order of the map before
  bool kept = false;        // otherMap holds the map before the step
  bool freshBefore = false; // without the record: the map before was numbered afresh
};
