#include "app/history.h"

#include <algorithm>
#include <deque>
#include <unistd.h>

// Written here rather than on QUndoStack: its undo limit counts commands, not bytes, and
// can only be set while the stack is empty.

namespace {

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

std::deque<std::unique_ptr<history::Entry>> steps; // oldest first
size_t stepsDone = 0;    // steps[0, stepsDone) are done; the rest were undone and wait for redo
size_t historyBytes = 0; // sum of Bytes() over steps
size_t budget = DefaultBudget();

void DropNewest() {
  historyBytes -= steps.back()->Bytes();
  steps.pop_back();
}

// The oldest steps go first. A step waiting for redo needs every step before it, so when
// only such steps are left they all go.
void TrimToBudget() {
  while (historyBytes > budget && stepsDone > 0) {
    historyBytes -= steps.front()->Bytes();
    steps.pop_front();
    --stepsDone;
  }
  if (historyBytes > budget)
    ClearHistory();
}

// Runs undo or redo on entry and keeps the count of bytes: a map step's record changes
// size when the map on the other side has other bounds.
bool Replay(history::Entry &entry, bool undo) {
  const size_t bytesBefore = entry.Bytes();
  const bool done = undo ? entry.Undo() : entry.Redo();
  historyBytes = historyBytes - bytesBefore + entry.Bytes();
  return done;
}

} // namespace

void history::Push(std::unique_ptr<Entry> entry) {
  while (steps.size() > stepsDone)
    DropNewest();
  historyBytes += entry->Bytes();
  steps.push_back(std::move(entry));
  ++stepsDone;
  TrimToBudget();
}

void ClearHistory() {
  steps.clear();
  stepsDone = 0;
  historyBytes = 0;
}

bool UndoStep() {
  if (stepsDone == 0 || !Replay(*steps[stepsDone - 1], true))
    return false;
  --stepsDone;
  TrimToBudget();
  return true;
}

bool RedoStep() {
  if (stepsDone == steps.size() || !Replay(*steps[stepsDone], false))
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
