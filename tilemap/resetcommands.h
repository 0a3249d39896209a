// Putting every tile back in the order of its number, and the commands that do it.
#pragma once

// Draws the whole tiles in ascending order of their numbers at the whole-tile positions
// in reading order; sets remapped to 0, also without a picture. False, with nothing
// changed, when the restored picture could not be made for lack of memory: the caller
// must then keep the map, which is all that can still bring the tiles home.
bool RestoreTiles();

// The tile-mode combo box changed: asks whether to restore first when tiles are out of
// place. True when the answer was Yes.
bool AskRestoreForTileMode();

// Restores first when asked to, then rebuilds the map at the tile size the combo box
// shows. If restoring was asked for and failed, the tile size and the map stay as they were.
void ChangeTileMode(bool restore);
