// Undo and redo of the steps on large sheets, against the steps themselves.
#pragma once

#include <QString>

// Prints the undo and redo rows of one kind of step, "swap", "reset" or "grid", on 8192²
// and 16384² sheets; false for another name. Each kind runs in a process of its own, as
// every operation of the benchmark does, so that one kind's memory does not weigh on the next.
bool BenchUndo(const QString &step);
