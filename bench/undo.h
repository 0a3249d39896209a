// Undo and redo of the steps on large sheets, against the steps themselves.
#pragma once

// Prints the rows for a swap, a Reset Map and Add Grid on 8192² and 16384² sheets.
void BenchUndo();
