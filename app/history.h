// Undo and redo: the steps that changed the sheet, in the order the user made them.
//
// A step is recorded around the procedure that makes it: Begin...Step before (it keeps
// what the step will need to be undone, while that is still there), the procedure, then
// FinishStep, which files the step when the procedure changed the sheet and drops the
// record when it did not (a failed or cancelled step). A swap records itself, from
// SwapTiles. When a record cannot get its memory the step runs all the same and the
// history is cleared: the user loses undo, never the step.
//
// Each step keeps the least it needs: a swap its two positions; a map step (Reset Map, a
// tile-mode change, a map read) the map on the other side of it, from which a restore's
// arrangement is computed again; a grid step a GridRecord. Beyond historyBudget bytes the
// oldest steps are dropped.
#pragma once

#include <cstddef>

// Before Add Grid (gridOn 0) or Remove Grid (gridOn 1) at the current tile size.
void BeginGridStep();

// Before a step that changes the map and may change tileSize and remapped: Reset Map,
// a tile-mode change, a map read. restores: the step puts the tiles back in the order of
// the map as it is now, before anything else changes.
void BeginMapStep(bool restores);

// After the procedure of the step begun: files it if the sheet changed.
void FinishStep();

// From SwapTiles once the two tiles have been exchanged in the picture, before the map
// and remapped change. Ignored while a step is undone or redone.
void RecordSwap(int fromCol, int fromRow, int toCol, int toRow);

// Forgets every step: a new picture starts with an empty history.
void ClearHistory();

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
