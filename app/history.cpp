#include "app/history.h"

#include "app/state.h"
#include "grid/gridundo.h"
#include "platform/allocation.h"
#include "platform/imagelib.h"
#include "tilemap/arrange.h" // RestoreDestinations
#include "tilemap/resetcommands.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <algorithm>
#include <deque>
#include <unistd.h>

// Written here rather than on QUndoStack: its undo limit counts commands, not bytes, and
// can only be set while the stack is empty, and pushing a command runs it, while here the
// step has run already through the procedures the dispatch table calls.

namespace {

enum StepKind { NoStep, SwapStep, MapStep, AddGridStep, RemoveGridStep };

// The scalars a step may change; undo sets them as they were before, redo as after.
struct Flags {
  int tileSize = 16, gridOn = 0, remapped = 0;
  bool operator==(const Flags &) const = default;
};

Flags CurrentFlags() { return {tileSize, gridOn, remapped}; }

void SetFlags(const Flags &flags) {
  tileSize = flags.tileSize;
  gridOn = flags.gridOn;
  remapped = flags.remapped;
}

// Every cell of the tile map, the spare column and row included, and its bounds.
struct SavedMap {
  OwnedBytes<int32_t> cells;
  size_t count = 0;
  int cols = 0, rows = 0;
};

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
  tileMap.assign(saved.cells.get(), saved.cells.get() + saved.count);
  tileCols = saved.cols;
  tileRows = saved.rows;
}

bool IsCurrentMap(const SavedMap &saved) {
  return saved.cols == tileCols && saved.rows == tileRows && saved.count == tileMap.size() &&
         std::equal(tileMap.begin(), tileMap.end(), saved.cells.get());
}

struct Step {
  StepKind kind = NoStep;
  Flags before, after;
  int fromCol = 0, fromRow = 0, toCol = 0, toRow = 0; // SwapStep
  SavedMap otherMap;     // MapStep: the map before the step while it is done, after it while undone
  bool arranged = false; // MapStep: the tiles were put back in the order of the map before
  GridRecord grid;       // AddGridStep, RemoveGridStep
  bool recordFailed = false;
  size_t Bytes() const { return sizeof(Step) + otherMap.count * sizeof(int32_t) + grid.bytes; }
};

// 256 MiB, or a sixteenth of the machine's memory where that is less.
size_t DefaultBudget() {
  size_t budget = size_t(256) << 20;
#ifdef _SC_PHYS_PAGES
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0)
    budget = std::min(budget, size_t(pages) * size_t(pageSize) / 16);
#endif
  return budget;
}

std::deque<Step> steps;  // oldest first
size_t stepsDone = 0;    // steps[0, stepsDone) are done; the rest were undone and wait for redo
size_t historyBytes = 0; // sum of Bytes() over steps
size_t budget = DefaultBudget();
Step pending;           // the step begun and not yet finished
bool replaying = false; // an undo or redo runs: SwapTiles records nothing

void DropNewest() {
  historyBytes -= steps.back().Bytes();
  steps.pop_back();
}

// The oldest steps go first. A step waiting for redo needs every step before it, so when
// only such steps are left they all go.
void TrimToBudget() {
  while (historyBytes > budget && stepsDone > 0) {
    historyBytes -= steps.front().Bytes();
    steps.pop_front();
    --stepsDone;
  }
  if (historyBytes > budget)
    ClearHistory();
}

void File(Step &&step) {
  if (step.recordFailed) {
    ClearHistory();
    return;
  }
  while (steps.size() > stepsDone)
    DropNewest();
  historyBytes += step.Bytes();
  steps.push_back(std::move(step));
  ++stepsDone;
  TrimToBudget();
}

// The map fits the picture at the current cell pitch; RestoreTiles moves nothing otherwise.
bool MapFitsPicture() {
  const int pitch = CellPitch();
  return tileCols * pitch <= ImageWidth(workImage) && tileRows * pitch <= ImageHeight(workImage);
}

// Takes back the arrangement RestoreTiles makes from the current map: the tile that went
// from i to destination[i] returns to i. RestoreTiles itself does the moving, from a map
// that numbers each tile by where it returns (a map that is a permutation sends the tile
// numbered k to position k); it is faster than following the cycles of the arrangement
// in place, which took 3.5 times as long as the Reset Map it undid (the undo benchmark).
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

bool UndoMap(Step &step) {
  SavedMap after;
  if (!SaveMap(after))
    return false;
  InstallMap(step.otherMap);
  tileSize = step.before.tileSize; // the arrangement was made at the old cell pitch
  if (step.arranged && !UnrestoreTiles(step.otherMap)) {
    InstallMap(after);
    tileSize = step.after.tileSize;
    return false;
  }
  step.otherMap = std::move(after);
  SetFlags(step.before);
  return true;
}

// The restore runs again through RestoreTiles, from the map it ran from the first time.
bool RedoMap(Step &step) {
  SavedMap before;
  if (!SaveMap(before) || (step.arranged && !RestoreTiles()))
    return false;
  InstallMap(step.otherMap);
  step.otherMap = std::move(before);
  SetFlags(step.after);
  return true;
}

// A swap is its own inverse. SwapTiles sets remapped to 1 only when it exchanged the tiles.
bool SwapAgain(const Step &step, const Flags &flags) {
  const int remappedNow = remapped;
  remapped = 0;
  SwapTiles(step.fromCol, step.fromRow, step.toCol, step.toRow);
  const bool swapped = remapped == 1;
  remapped = swapped ? flags.remapped : remappedNow;
  return swapped;
}

bool Undo(Step &step) {
  switch (step.kind) {
  case SwapStep:
    return SwapAgain(step, step.before);
  case MapStep:
    return UndoMap(step);
  case AddGridStep:
    return UndoAddGrid(step.grid) && (SetFlags(step.before), true);
  case RemoveGridStep:
    return UndoRemoveGrid(step.grid) && (SetFlags(step.before), true);
  case NoStep:
    break;
  }
  return false;
}

bool Redo(Step &step) {
  switch (step.kind) {
  case SwapStep:
    return SwapAgain(step, step.after);
  case MapStep:
    return RedoMap(step);
  case AddGridStep:
    return RedoAddGrid(step.grid) && (SetFlags(step.after), true);
  case RemoveGridStep:
    return RedoRemoveGrid(step.grid) && (SetFlags(step.after), true);
  case NoStep:
    break;
  }
  return false;
}

// Runs undo or redo on step and keeps the count of bytes: a map step's record changes
// size when the map on the other side has other bounds.
bool Replay(Step &step, bool (*replay)(Step &)) {
  const size_t bytesBefore = step.Bytes();
  replaying = true;
  const bool done = replay(step);
  replaying = false;
  historyBytes = historyBytes - bytesBefore + step.Bytes();
  return done;
}

} // namespace

void BeginGridStep() {
  pending = Step{};
  if (replaying || !ImageExists(workImage))
    return;
  pending.kind = gridOn == 0 ? AddGridStep : RemoveGridStep;
  pending.before = CurrentFlags();
  pending.recordFailed =
      !(gridOn == 0 ? RecordAddGrid(pending.grid, tileSize) : RecordRemoveGrid(pending.grid, tileSize));
}

void BeginMapStep(bool restores) {
  pending = Step{};
  if (replaying || !ImageExists(workImage))
    return;
  pending.kind = MapStep;
  pending.before = CurrentFlags();
  pending.arranged = restores && MapFitsPicture();
  pending.recordFailed = !SaveMap(pending.otherMap);
}

void FinishStep() {
  Step step = std::move(pending);
  pending = Step{};
  if (step.kind == NoStep)
    return;
  step.after = CurrentFlags();
  // Without its record a map step cannot tell whether it changed anything; it counts as a change.
  const bool changed = step.kind == MapStep
                           ? step.recordFailed || step.after != step.before || !IsCurrentMap(step.otherMap)
                           : step.after.gridOn != step.before.gridOn;
  if (changed)
    File(std::move(step));
}

void RecordSwap(int fromCol, int fromRow, int toCol, int toRow) {
  if (replaying)
    return;
  Step step;
  step.kind = SwapStep;
  step.before = step.after = CurrentFlags();
  step.after.remapped = 1;
  step.fromCol = fromCol;
  step.fromRow = fromRow;
  step.toCol = toCol;
  step.toRow = toRow;
  step.recordFailed = !MayAllocate(); // a record of a few bytes, asked for like any other
  File(std::move(step));
}

void ClearHistory() {
  steps.clear();
  stepsDone = 0;
  historyBytes = 0;
}

bool UndoStep() {
  if (stepsDone == 0 || !Replay(steps[stepsDone - 1], Undo))
    return false;
  --stepsDone;
  TrimToBudget();
  return true;
}

bool RedoStep() {
  if (stepsDone == steps.size() || !Replay(steps[stepsDone], Redo))
    return false;
  ++stepsDone;
  TrimToBudget();
  return true;
}

size_t StepsToUndo() { return stepsDone; }
size_t StepsToRedo() { return steps.size() - stepsDone; }
size_t HistoryBytes() { return historyBytes; }
size_t HistoryBudget() { return budget; }

void SetHistoryBudget(size_t bytes) {
  budget = bytes;
  TrimToBudget();
}
