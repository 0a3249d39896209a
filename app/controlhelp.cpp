#include "app/controlhelp.h"

#include "app/ids.h"
#include "platform/ui.h"

#include <iterator>

// The changes to the picture can be taken back and done again; the controls that make
// them say so.
#define ZIRF_UNDO_KEYS "\nUndo: Ctrl+Z. Redo: Ctrl+Shift+Z or Ctrl+Y."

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
    {ViewScroller, "View", ""},
    {ViewCanvas, "Picture", "",
     "The picture, enlarged. Drag a tile onto another to exchange the two; the mouse wheel zooms."
     " Shift+drag selects a block of tiles; drag the selection to move the block, or Alt+arrow keys"
     " to move it a tile; Escape clears the selection. The context menu (right button or the Menu key)"
     " turns on Tile lines (L), Tile numbers (N), Moved tiles (M) and Copies (C)."},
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
