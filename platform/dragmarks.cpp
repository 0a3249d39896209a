/*
 * Paints the drag marks into a device-pixel image, using filled rectangles and, for a refused
 * target, two crossed lines. Tile rectangles arrive in canvas pixels and are multiplied by scale.
 * The painter is translated by minus origin, so the marks land where that part of the canvas sits
 * in out. Frame is the building block: each mark is a set of frames nested one inside another.
 */
#include "platform/dragmarks.h"

#include <QImage>
#include <QPainter>

namespace {

const QColor dark(0, 0, 0);
const QColor light(255, 255, 255);
const QColor refused(230, 0, 0);

// A frame of width pixels just inside box, in dashes of dash pixels: light where
// (x + y) / dash is odd, so the corners join.
void DashedFrame(QPainter &painter, const QRect &box, int width, int dash) {
  // The whole frame is first drawn dark, then light dashes cover every second run of dash pixels.
  // With dash 8, x from left+8 to left+15 is light and left+16 to left+23 stays dark.
  Frame(painter, box, width, dark);
  for (int x = box.left(); x <= box.right(); x += dash)
    if ((x - box.left()) / dash % 2) {
      // Cuts the last dash short at the box's right edge.
      const int length = std::min(dash, box.right() - x + 1);
      painter.fillRect(QRect(x, box.top(), length, width), light);
      painter.fillRect(QRect(x, box.bottom() - width + 1, length, width), light);
    }
  // The side dashes run only between the top and bottom bands. Their phase is counted from the
  // box's top, like the top edge's phase is counted from its left.
  for (int y = box.top() + width; y <= box.bottom() - width; y += dash)
    if ((y - box.top()) / dash % 2) {
      const int length = std::min(dash, box.bottom() - width - y + 1);
      painter.fillRect(QRect(box.left(), y, width, length), light);
      painter.fillRect(QRect(box.right() - width + 1, y, width, length), light);
    }
}

// Line width of a mark on a tile side pixels across: thin on small tiles.
int LineWidth(int side, int scale) { return (side >= 24 * scale ? 2 : 1) * scale; }

} // namespace

void Frame(QPainter &painter, const QRect &box, int width, const QColor &colour) {
  painter.fillRect(QRect(box.left(), box.top(), box.width(), width), colour);
  painter.fillRect(QRect(box.left(), box.bottom() - width + 1, box.width(), width), colour);
  painter.fillRect(QRect(box.left(), box.top(), width, box.height()), colour);
  painter.fillRect(QRect(box.right() - width + 1, box.top(), width, box.height()), colour);
}

void PaintDragMarks(QImage &out, QPoint origin, int scale, const DragMarks &marks) {
  if (!marks.shown)
    return;
  QPainter painter(&out);
  painter.translate(-origin);
  // Scales the tiles from canvas pixels to device pixels.
  const QRect pressed(marks.pressed.topLeft() * scale, marks.pressed.size() * scale);
  const QRect target(marks.target.topLeft() * scale, marks.target.size() * scale);
  const int pressedWidth = LineWidth(pressed.width(), scale);
  DashedFrame(painter, pressed, pressedWidth, 4 * pressedWidth);
  if (target == pressed)
    return; // a release here exchanges nothing
  const int width = LineWidth(target.width(), scale);
  const QColor middle = marks.allowed ? light : refused;
  Frame(painter, target, width, dark);
  // Three nested frames: dark of width, then the middle colour of 2 * width, then dark of width,
  // reaching 4 * width in from the edge. With width 2, the pixels 0-1 in are dark, 2-5 are the
  // middle colour, and 6-7 are dark.
  Frame(painter, target.adjusted(width, width, -width, -width), 2 * width, middle);
  Frame(painter, target.adjusted(3 * width, 3 * width, -3 * width, -3 * width), width, dark);
  if (marks.allowed)
    return;
  // One pixel smaller on the right and bottom, so bottomRight is the last pixel inside the frames;
  // a cross under 2 pixels across is not drawn.
  const QRect inside = target.adjusted(4 * width, 4 * width, -4 * width - 1, -4 * width - 1);
  if (inside.width() < 2 || inside.height() < 2)
    return;
  // The clip keeps the thick pen's ends from spilling over the frames.
  painter.setClipRect(target.adjusted(4 * width, 4 * width, -4 * width, -4 * width));
  // The dark cross, three times as wide, is drawn first and the red one over it, which leaves a
  // dark edge on each side of the red.
  for (const auto &[pen, colour] : {std::pair{3 * width, dark}, std::pair{width, refused}}) {
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(inside.topLeft(), inside.bottomRight());
    painter.drawLine(inside.topRight(), inside.bottomLeft());
  }
}

// Both tiles and what lies between them; empty while the marks are hidden.
QRect DragMarksArea(const DragMarks &marks) { return marks.shown ? marks.pressed | marks.target : QRect(); }
