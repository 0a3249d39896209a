// Getting around a sheet larger than the view: panning, the picture's edges and corners,
// and the zoom at which the whole picture fits.
#pragma once

// Scrolls the view to an edge of the enlarged picture along each axis: -1 its start (left
// or top), 1 its end (right or bottom), 0 where it stands.
void ShowPictureEdge(int horizontal, int vertical);

// A pan: the button went down at view point (x, y), the pointer moved to (x, y), the
// button went up. While it is on, the picture moves with the pointer, as far as the scroll
// range allows; a move without a pan that is on does nothing.
void PanPressed(int x, int y);
void PanMoved(int x, int y);
void PanReleased();

// The largest zoom from 1 to 10 at which the whole picture fits a view of width x height
// pixels; 1 when it fits at none.
int FittingZoom(int pictureWidth, int pictureHeight, int width, int height);

// Zooms to FittingZoom for the view without its scroll bars, around the view's middle.
void ZoomToFit();
