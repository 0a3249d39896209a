// The marks a tile drag draws over the view: the tile pressed on and the tile a release
// would exchange it with. They are painted over the enlarged picture, never into it.
#pragma once

#include <QRect>

class QColor;
class QImage;
class QPainter;

struct DragMarks {
  bool shown = false;  // false: nothing is drawn
  QRect pressed;       // the tile pressed on, in canvas pixels
  QRect target;        // the tile under the pointer, in canvas pixels; may equal pressed
  bool allowed = true; // false: the exchange with target is refused
};

// Draws marks over out, which holds the canvas from origin on (both in device pixels),
// scale device pixels to a canvas pixel. The pressed tile gets a dashed black and white
// frame, the target a solid black, white and black one, a refused target a red frame
// with a red cross, each edged in black: every mark shows on any colour. The marks stay
// inside their tiles.
void PaintDragMarks(QImage &out, QPoint origin, int scale, const DragMarks &marks);

// A frame of width pixels just inside box (the marks' and the overlays' outlines).
void Frame(QPainter &painter, const QRect &box, int width, const QColor &colour);

// The part of the canvas a change of marks touches (canvas pixels).
QRect DragMarksArea(const DragMarks &marks);
