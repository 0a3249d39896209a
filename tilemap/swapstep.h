// Exchanging two whole tiles as a step of the history. A swap is its own inverse: undo
// and redo exchange the same two tiles again.
#pragma once

#include <cstddef>

class SwapStep {
public:
  SwapStep() = default; // no exchange: nothing to file

  // Exchanges the two tiles with SwapTiles and keeps what undoing that needs.
  static SwapStep Exchange(int fromCol, int fromRow, int toCol, int toRow);

  bool Finish() const { return exchanged; }
  bool Kept() const { return kept; }
  bool Undo();
  bool Redo();
  size_t Bytes() const { return sizeof(SwapStep); }

private:
  int fromCol = 0, fromRow = 0, toCol = 0, toRow = 0;
  int remappedBefore = 0;
  bool exchanged = false, kept = false;
};
