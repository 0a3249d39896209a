#include "tilemap/mapstep.h"

#include "platform/imagelib.h"
#include "tilemap/arrange.h" // RestoreDestinations
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <utility>

namespace {

using SavedMap = MapStep::SavedMap;

bool SaveMap(SavedMap &saved) {
  saved.count = tileMap.size();
  saved.cells = AllocateArray<int32_t>(std::max<size_t>(saved.count, 1));
  if (!saved.cells)
    return false;
  std::copy(tileMap.begin(), tileMap.end(), saved.cells.get());
  saved.cols = tileCols;
  saved.rows = tileRows;
  return true;
}

void InstallMap(const SavedMap &saved) {
  ReserveTileMap(saved.count);
  tileMap.assign(saved.cells.get(), saved.cells.get() + saved.count);
  tileCols = saved.cols;
  tileRows = saved.rows;
}

bool IsCurrentMap(const SavedMap &saved) {
  return saved.cols == tileCols && saved.rows == tileRows && saved.count == tileMap.size() &&
         std::equal(tileMap.begin(), tileMap.end(), saved.cells.get());
}

// Takes back the arrangement RestoreTiles makes from the current map: the tile that went
// from i to destination[i] returns to i. RestoreTiles itself does the moving, from a map
// that numbers each tile by where it returns (a map that is a permutation sends the tile
// numbered k to position k); following the cycles of the arrangement in place instead
// takes 3.5 times as long as the Reset Map it undoes (the undo benchmark).
// The map is left as it was.
bool UnrestoreTiles(const SavedMap &map) {
  const OwnedBytes<int32_t> destination = RestoreDestinations();
  const size_t count = WholeTileCount();
  const OwnedBytes<int32_t> back = AllocateTileNumbers(count);
  if (!destination || !back)
    return false;
  for (size_t i = 0; i < count; ++i)
    back[size_t(destination[i])] = int32_t(i);
  for (int top = 0; top < tileRows; top += tileRowBand)
    SetWholeTileRows(top, std::min(tileRowBand, tileRows - top), back.get() + size_t(top) * size_t(tileCols));
  const bool restored = RestoreTiles();
  InstallMap(map);
  return restored;
}

} // namespace

MapStep::MapStep(bool restores) {
  if (!ImageExists(workImage))
    return;
  active = true;
  before = CurrentSheetFlags();
  arranged = restores && MapFitsPicture();
  kept = SaveMap(otherMap);
  if (!kept) {
    colsBefore = tileCols;
    rowsBefore = tileRows;
    freshBefore = IsFreshTileMap();
  }
}

bool MapStep::Finish() {
  if (!active)
    return false;
  after = CurrentSheetFlags();
  if (after != before)
    return true;
  if (kept)
    return !IsCurrentMap(otherMap);
  // Without its record the step can still tell a map numbered afresh that stays so, as
  // Reset Map leaves a sheet with nothing out of place; any other map counts as changed.
  return !(freshBefore && tileCols == colsBefore && tileRows == rowsBefore && IsFreshTileMap());
}

bool MapStep::Undo() {
  SavedMap mapAfter;
  if (!SaveMap(mapAfter))
    return false;
  InstallMap(otherMap);
  tileSize = before.tileSize; // the arrangement was made at the old cell pitch
  if (arranged && !UnrestoreTiles(otherMap)) {
    InstallMap(mapAfter);
    tileSize = after.tileSize;
    return false;
  }
  otherMap = std::move(mapAfter);
  SetSheetFlags(before);
  return true;
}

// The restore runs again through RestoreTiles, from the map it ran from the first time.
bool MapStep::Redo() {
  SavedMap mapBefore;
  if (!SaveMap(mapBefore) || (arranged && !RestoreTiles()))
    return false;
  InstallMap(otherMap);
  otherMap = std::move(mapBefore);
  SetSheetFlags(after);
  return true;
}
