// Fixed ids of the window, its menu items, status bar and controls.
#pragma once

#include "platform/viewcontrols.h" // ViewScroller = 1, ViewCanvas = 2

constexpr int MainWindow = 0;
constexpr int MainMenu = 3;
constexpr int MenuOpenImage = 4;
constexpr int MenuSaveImage = 5;
constexpr int MenuQuit = 6;
constexpr int MenuOpenMap = 7;
constexpr int MenuSaveMap = 8;
constexpr int MenuResetMap = 9;
constexpr int MenuGridColor = 10;
constexpr int MenuAbout = 11;
constexpr int StatusBar = 12;
constexpr int AddGridButton = 14;
constexpr int RemoveGridButton = 15;
constexpr int TileModeLabel = 16;
constexpr int TileModeCombo = 17;
constexpr int ResetMapButton = 18;
constexpr int UndoShortcut = 30; // Ctrl+Z, a shortcut of the window without a menu item
constexpr int RedoShortcut = 31; // Ctrl+Shift+Z and Ctrl+Y
// Getting around the view, shortcuts without menu items.
constexpr int ZoomInShortcut = 40;     // + and Ctrl++ (also Ctrl+=), whatever has the focus
constexpr int ZoomOutShortcut = 41;    // - and Ctrl+-
constexpr int ZoomFitShortcut = 42;    // Ctrl+0
constexpr int ViewLeftShortcut = 43;   // Home, while the view has the focus
constexpr int ViewRightShortcut = 44;  // End
constexpr int ViewTopLeftShortcut = 45;     // Ctrl+Home
constexpr int ViewBottomRightShortcut = 46; // Ctrl+End
// The entries of the view's context menu, each with a single key while the view has the focus.
constexpr int MenuTileLines = 50;   // L
constexpr int MenuTileNumbers = 51; // N
constexpr int MenuMovedTiles = 52;  // M
constexpr int MenuCopies = 53;      // C
