// Undo and redo: the steps that changed the sheet, in the order the user made them.
//
// The history is only a stack of step records: it files them, undoes and redoes them,
// drops the oldest beyond its byte budget and forgets them all. What a kind of step keeps
// and how it is undone lives beside the data it changes: a swap in tilemap/swapstep.h,
// a map step (Reset Map, a tile-mode change, a map read) in tilemap/mapstep.h, Add Grid
// and Remove Grid in grid/gridundo.h. A record is any movable type with
//
//   bool Finish();        after the step's procedure: keeps what redo needs; true when
//                         the procedure changed the sheet (a failed or cancelled step
//                         changed nothing and is not filed)
//   bool Kept() const;    false when the record could not get its memory
//   bool Undo();          back to the sheet before the step; false, with nothing changed,
//   bool Redo();          when memory could not be had; Redo goes forward the same way
//   size_t Bytes() const; the memory the record holds, itself included
//
// The record is made just before the procedure, where it can still see what the step
// will change, and filed right after it, in the dispatch row that runs the step:
//
//   RunStep(MapStep(true), [] { if (RestoreTiles()) InitTileMap(); });
//
// When a record cannot get its memory the step runs all the same and the history is
// cleared: the user loses undo, never the step.
//
// A new kind of step (say, moving a block of tiles by an offset) is one record beside
// the data it changes, which undoes and redoes itself without recording anything, and
// RunStep (or FileStep) in the dispatch row that runs it. Nothing here changes.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace history {

// The stack holds every kind of record behind this interface.
struct Entry {
  virtual ~Entry() = default;
  virtual bool Undo() = 0;
  virtual bool Redo() = 0;
  virtual size_t Bytes() const = 0;
};

template <typename Record> struct Held final : Entry {
  explicit Held(Record &&made) : record(std::move(made)) {}
  bool Undo() override { return record.Undo(); }
  bool Redo() override { return record.Redo(); }
  size_t Bytes() const override { return record.Bytes(); }
  Record record;
};

// Drops the steps waiting for redo, files entry as the newest step, then drops the
// oldest steps beyond the budget.
void Push(std::unique_ptr<Entry> entry);

} // namespace history

// Forgets every step: a new picture starts with an empty history.
void ClearHistory();

// Files a step whose procedure has just run: nothing when it changed nothing, and a
// cleared history when its record has no memory.
template <typename Record> void FileStep(Record record) {
  if (!record.Finish())
    return;
  if (!record.Kept()) {
    ClearHistory();
    return;
  }
  history::Push(std::make_unique<history::Held<Record>>(std::move(record)));
}

// Runs a step's procedure with its record made before it and filed after it.
template <typename Record, typename Procedure> void RunStep(Record record, Procedure &&procedure) {
  std::forward<Procedure>(procedure)();
  FileStep(std::move(record));
}

// Undoes the last step done, or redoes the last step undone. False when there was
// nothing to undo or redo, or when memory for it could not be had: then nothing changed
// and the history stays as it was.
bool UndoStep();
bool RedoStep();

size_t StepsToUndo();
size_t StepsToRedo();
size_t HistoryBytes();               // the memory the records hold
size_t HistoryBudget();              // at most this many bytes are kept
void SetHistoryBudget(size_t bytes); // for tests; drops the oldest steps beyond it
