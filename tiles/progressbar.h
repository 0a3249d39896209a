// The progress bar of zirf-tiles: the long work the window shows in a progress dialog
// after half a second shows here as one line on standard error, redrawn in place.
#pragma once

// Whether a bar may be drawn at all: only when standard error is a terminal and
// --quiet was not given.
void AllowProgressBar(bool allowed);
