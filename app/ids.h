// Fixed ids of the window, its menu items, status bar and controls.
#pragma once

enum ControlId {
  MainWindow = 0,
  ViewScroller = 1,
  ViewCanvas = 2,
  MainMenu = 3,
  MenuOpenImage = 4,
  MenuSaveImage = 5,
  MenuQuit = 6,
  MenuOpenMap = 7,
  MenuSaveMap = 8,
  MenuResetMap = 9,
  MenuGridColor = 10,
  MenuAbout = 11,
  StatusBar = 12,
  AddGridButton = 14,
  RemoveGridButton = 15,
  TileModeLabel = 16,
  TileModeCombo = 17,
  ResetMapButton = 18,
  UndoShortcut = 30, // Ctrl+Z, a shortcut of the window without a menu item
  RedoShortcut = 31, // Ctrl+Shift+Z and Ctrl+Y
  // Getting around the view, shortcuts without menu items.
  ZoomInShortcut = 40,     // + and Ctrl++ (also Ctrl+=), whatever has the focus
  ZoomOutShortcut = 41,    // - and Ctrl+-
  ZoomFitShortcut = 42,    // Ctrl+0
  ViewLeftShortcut = 43,   // Home, while the view has the focus
  ViewRightShortcut = 44,  // End
  ViewTopLeftShortcut = 45,     // Ctrl+Home
  ViewBottomRightShortcut = 46, // Ctrl+End
  // The entries of the view's context menu, each with a single key while the view has the focus.
  MenuTileLines = 50,   // L
  MenuTileNumbers = 51, // N
  MenuMovedTiles = 52,  // M
  MenuCopies = 53,      // C
};
