#include "app/controlhelp.h"

#include "app/ids.h"
#include "platform/ui.h"

#include <iterator>

// The changes to the picture can be taken back and done again; the controls that make
// them say so.
#define ZIRF_UNDO_KEYS "\nUndo: Ctrl+Z. Redo: Ctrl+Shift+Z or Ctrl+Y."

// The keys and buttons of the view: its tooltip, shown over its frame and scroll bars, and
// what a screen reader says of the picture.
#define ZIRF_VIEW_KEYS                                                                                            \
  "Drag a tile onto another with the left button to exchange the two; Escape or the right button cancels"     \
  " the drag.\n"                                                                                                \
  "Blocks: Shift+drag selects a rectangle of tiles; drag inside it to move the block, Alt+arrow keys move it"   \
  " one tile; Escape clears it.\n"                                                                             \
  "Overlays (right button or the Menu key): Tile lines L, Tile numbers N, Moved tiles M, Copies C.\n"         \
  "Zoom: the mouse wheel, + or Ctrl++ (Ctrl+=), - or Ctrl+-; Ctrl+0 fits the whole picture in the view.\n"     \
  "Pan: drag with the middle button, or with the left button while Space is held.\n"                           \
  "Scroll: the arrow keys, Page Up and Page Down; Home and End go to the left and right edge, Ctrl+Home and"   \
  " Ctrl+End to the top left and bottom right corner.\n"                                                       \
  "Menus: Alt+F, Alt+M, Alt+S, Alt+H, or F10 for the first. Tab and Shift+Tab move between the controls."   \
  ZIRF_UNDO_KEYS

// All tooltip and accessible-name texts of the window, in one place. The canvas has no
// fixed tooltip: it explains the tile under the pointer itself.
static const ControlHelp controlHelp[] = {
    {TileModeLabel, "Tile mode", "The size of the tiles: 8 x 8 or 16 x 16 pixels."},
    {TileModeCombo, "Tile mode",
     "Choose 8 x 8 or 16 x 16 pixel tiles. Can be changed while no grid is present;"
     " a rearranged sheet can be put back first." ZIRF_UNDO_KEYS},
    {AddGridButton, "Add Grid",
     "Insert a one-pixel grid line after every tile, in the grid colour"
     " (Settings, Set GridColor)." ZIRF_UNDO_KEYS},
    {RemoveGridButton, "Remove Grid", "Take the grid lines out of the picture again." ZIRF_UNDO_KEYS},
    {ResetMapButton, "Reset Map",
     "Put every tile back at its home position and start a fresh map (also Map, Reset Map)." ZIRF_UNDO_KEYS},
    {ViewScroller, "View", "The picture, enlarged.\n" ZIRF_VIEW_KEYS},
    {ViewCanvas, "Picture", "", "The picture, enlarged. " ZIRF_VIEW_KEYS},
};

const ControlHelp *ControlHelpTable(int &count) {
  count = int(std::size(controlHelp));
  return controlHelp;
}

void DescribeControls() {
  for (const ControlHelp &help : controlHelp)
    SetControlHelp(help.id, help.name, help.toolTip, help.description ? help.description : help.toolTip);
  LabelControl(TileModeLabel, TileModeCombo);
}
