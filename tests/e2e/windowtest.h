// The fixture of the end-to-end tests of the main window, and the one place that knows
// where the window's controls are.
#pragma once

#include "xsession.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {

// The file dialogs' titles, as patterns that find their windows.
inline const QString openDialogPattern = "^Please choose file to open\\.\\.$";
inline const QString saveDialogPattern = "^Please choose file to save\\.\\.$";
// The tile size a freshly opened picture is worked in, and the pitch once the grid is in.
inline constexpr int tilePixels = 16;
inline constexpr int gridPitch = tilePixels + 1;
// The menus and their items by position: File, Map, Settings, Help.
inline constexpr int fileMenu = 0, mapMenu = 1;
inline constexpr int fileQuitItem = 2, mapOpenItem = 0, mapSaveItem = 1;

// What picture is after Add Grid in 16 x 16 tiles with the start colour: a magenta line
// right of and below every whole tile.
QImage WithGrid(const QImage &picture);

enum class Control { TileModeBox, AddGridButton, RemoveGridButton, ResetMapButton };

// Where control lies in a client area clientWidth wide, in the window's own pixels
// (before any scale factor): each is 120 x 20, five pixels below the menu bar; Reset Map
// keeps five pixels from the right edge.
QRect ControlArea(Control control, int clientWidth);

// Its own display with a window manager, the program started on it, and a temporary folder.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override;

  // The control on the screen, and the point a click on it aims at (its middle).
  QRect ControlRect(Control control);
  QPoint ControlCentre(Control control);
  // The part of screen that shows the control: to compare its looks (enabled or not).
  QImage ControlLook(const QImage &screen, Control control);
  // Moves the pointer into the view below the picture, where it changes no control's look.
  void PointerAside();
  // Presses keys, or after a drag or click (no keys) moves the pointer aside, and waits
  // for the view to show expected; a failure names step. (The pointer is moved only when
  // it is elsewhere: a move to where it stands waits for a motion that never comes.)
  void Expect(const QString &keys, const QImage &expected, const QString &step);

  QTemporaryDir folder;
  XSession x{TestArtifactPrefix()};
};

} // namespace e2e
