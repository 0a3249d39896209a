// The zoomed view: workImage enlarged by zoom on the canvas, the factor in the status bar.
#pragma once

#include <QString>

// Clamps zoom into 1..10; with a picture, sizes the scroll area and the canvas to the
// enlarged picture, has the canvas show the picture as it is now, and writes the zoom
// text. Without a picture nothing on screen changes.
void RefreshView();

// One wheel message, the pointer at (x, y) in the view's pixels: each notch (120 units)
// zooms in (rotation > 0) or out one step, a message of a notch or more only one; smaller
// messages add up (wheelRemainder) until they make a notch. After a step the picture
// pixel that was under the pointer is under it again, as far as the scroll range allows.
void WheelStep(int rotation, int x, int y);

// Zooms by steps (clamped to 1..10), keeping the picture pixel under view point (x, y)
// where it was along each axis in which the enlarged picture is then larger than the view,
// as far as the scroll range allows; along an axis in which it is smaller it stands centred.
// The wheel, the zoom keys and the fit key all zoom here.
void ZoomAt(int steps, int x, int y);

// Zoom steps that a wheel message of rotation makes: -1, 0 or 1. Keeps the remainder
// of smaller messages in wheelRemainder; a turn the other way starts it afresh.
int WheelNotches(int rotation);

// Where the view must stand along one axis after the zoom went from oldZoom to newZoom
// so that the picture pixel under the pointer stays there. offset is the enlarged
// picture's coordinate at the view's edge before (negative while the picture stands
// centred in a larger view) and pointer the pointer's distance from that edge. The pixel
// p = (offset + pointer) / oldZoom is placed under the pointer again, at the same place
// inside its block; the result is clamped to 0..maxOffset.
int AnchoredOffset(int offset, int pointer, int oldZoom, int newZoom, int maxOffset);

// A drag tick with the pointer at canvas point (x, y): while a drag is on and the pointer
// rests within viewEdgeBand pixels of an edge of the visible part, the view scrolls that
// way by EdgeScrollStep; elsewhere edgeTicks starts again at 0.
void ScrollAtViewEdge(int x, int y);
constexpr int viewEdgeBand = 16;

// Pixels the view scrolls on the ticks-th tick in a row at an edge (about 30 ticks a
// second) along an axis on which the view is viewSize pixels long, with the pointer depth
// pixels into a band pixels deep (band at the outermost pixel). From a tenth of its top
// speed it rises evenly for two seconds to one view length a second, never faster; the
// further the pointer is back from the edge, the slower. At least 1.
int EdgeScrollStep(int ticks, int viewSize, int depth, int band);

// "Zoom: 3x3" for zoom 3.
QString ZoomText(int factor);
