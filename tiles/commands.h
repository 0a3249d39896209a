// The commands of zirf-tiles, each run on a sound invocation; each returns the exit status.
#pragma once

#include "tiles/arguments.h"

int RunGrid(const Invocation &invocation);    // grid add, grid remove
int RunRestore(const Invocation &invocation); // restore, and arrange: its inverse
int RunDerive(const Invocation &invocation);  // derive
int RunInfo(const Invocation &invocation);    // info
