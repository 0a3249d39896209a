// Pointer input on the view's canvas, and where the tiles lie on it at the current zoom.
#pragma once

#include "app/ids.h"
#include "app/state.h"
#include "platform/events.h"
#include "tests/support/apptest.h"

#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

inline void Press(QPoint at) { Feed(GadgetAt(ViewCanvas, GadgetLeftPressed, at.x(), at.y())); }
inline void MoveTo(QPoint at) { Feed(GadgetAt(ViewCanvas, GadgetLeftMoved, at.x(), at.y())); }
inline void Release(QPoint at) { Feed(GadgetAt(ViewCanvas, GadgetLeftReleased, at.x(), at.y())); }

// The screen square of tile (col, row).
inline QRect TileOnCanvas(int col, int row) {
  const int side = CellPitch() * zoom;
  return QRect(col * side, row * side, side, side);
}

// No swap drag is under way: neither a pressed nor a target tile is marked.
inline void ExpectNoDragPending() {
  for (int value : {fromCol, fromRow, toCol, toRow})
    EXPECT_EQ(value, -1);
}
