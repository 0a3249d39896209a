// The canvas: shows the picture enlarged, reports the left mouse button, the pointer
// during a drag, Escape and hovering, a pan (the middle button, or Space with the left
// button), and draws a drag's marks over the picture.
#include "platform/colour.h"
#include "platform/dragmarks.h"
#include "platform/events.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/zoompaint.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int dragTickMs = 33; // how often a held drag reports where the pointer rests

// The two tiles a drag marks, and whether they can be exchanged.
struct DragTiles {
  bool shown = false;
  int fromCol = 0, fromRow = 0, toCol = 0, toRow = 0;
  int pitch = 0; // picture pixels from one tile to the next
  bool allowed = true;
};

class Canvas : public QWidget {
public:
  explicit Canvas(int id, QWidget *parent) : QWidget(parent), id(id) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    dragTicks.setInterval(dragTickMs);
    QObject::connect(&dragTicks, &QTimer::timeout, this, [this] { Tick(); });
  }
  std::shared_ptr<const QImage> picture; // what the canvas shows; held until the next picture
  int zoom = 1;                          // screen pixels per picture pixel
  QColor fill = Qt::black;               // shown where no picture is
  DragTiles drag;                        // marked over the picture while a drag is on

  void SetDragTiles(const DragTiles &tiles) {
    const QRect before = DragMarksArea(Marks());
    drag = tiles;
    update(QRegion(before) + DragMarksArea(Marks()));
    if (drag.shown)
      setCursor(drag.allowed ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    else
      RestCursor();
  }

  // The marks of the drag at the zoom of this moment, in canvas pixels.
  DragMarks Marks() const {
    DragMarks marks;
    const int side = drag.pitch * zoom;
    marks.shown = drag.shown;
    marks.pressed = QRect(drag.fromCol * side, drag.fromRow * side, side, side) & rect();
    marks.target = QRect(drag.toCol * side, drag.toRow * side, side, side) & rect();
    marks.allowed = drag.allowed;
    return marks;
  }

  // The program is done with this drag (released or cancelled): no marks, no
  // confinement, no more reports of the pointer. The button may still be held.
  void EndDrag() {
    dragging = false;
    dragTicks.stop();
    SetDragTiles(DragTiles());
  }

  // Open hand over a picture: its tiles can be dragged; a closed one while it is panned.
  void RestCursor() {
    if (panButton != Qt::NoButton)
      setCursor(Qt::ClosedHandCursor);
    else if (picture)
      setCursor(Qt::OpenHandCursor);
    else
      unsetCursor();
  }

  // The part of the canvas that the scroll area shows now, in canvas pixels.
  QRect VisiblePart() const {
    const QWidget *view = parentWidget();
    if (!view)
      return rect();
    return QRect(mapFrom(view, QPoint(0, 0)), view->size()) & rect();
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    QPainter painter(this);
    const QRect area = event->rect();
    if (!picture) {
      painter.fillRect(area, fill);
      return;
    }
    // Paint in device pixels, so that on a high-density screen every picture pixel is
    // still an exact block.
    const qreal ratio = devicePixelRatioF();
    const int scale = std::abs(ratio - std::round(ratio)) < 0.01 && ratio >= 1 ? int(std::round(ratio)) : 1;
    const QRect deviceArea(area.topLeft() * scale, area.size() * scale);
    QImage view(deviceArea.size(), QImage::Format_RGB32);
    view.fill(fill);
    PaintZoomed(*picture, zoom * scale, deviceArea, view);
    PaintDragMarks(view, deviceArea.topLeft(), scale, Marks());
    view.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), view);
  }
  // The left button starts a tile drag, or with Space held a pan, as the middle button
  // does. The right button cancels a drag and is otherwise left to the parent (a context
  // menu); a press while another button is held does nothing else.
  void mousePressEvent(QMouseEvent *event) override {
    const Qt::MouseButton button = event->button();
    if (button == Qt::RightButton) {
      if (dragging)
        Report(GadgetDragCancelled, QPoint());
      else
        event->ignore();
      return;
    }
    if (panButton != Qt::NoButton || (event->buttons() & ~button))
      return;
    if (button == Qt::MiddleButton || (button == Qt::LeftButton && spaceHeld)) {
      panButton = button;
      RestCursor();
      Report(GadgetPanPressed, InView(event->position().toPoint()));
      return;
    }
    if (button != Qt::LeftButton)
      return;
    leftHeld = true;
    dragging = true;
    dragTicks.start();
    Report(GadgetLeftPressed, event->position().toPoint());
  }
  // A double click is two presses and two releases. Qt may deliver the second press
  // as a double-click event alone, or as a press followed by a double-click event.
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    if (!leftHeld)
      mousePressEvent(event);
  }
  // The pointer is confined to the visible part while a drag is on: a move beyond it
  // puts the pointer back on its edge (Qt has no confining grab; where the pointer cannot
  // be placed, positions are still kept on the visible part).
  void mouseMoveEvent(QMouseEvent *event) override {
    if (panButton != Qt::NoButton) {
      Report(GadgetPanMoved, InView(event->position().toPoint()));
      return;
    }
    if (!dragging)
      return;
    const QPoint at = event->position().toPoint(), kept = OnVisiblePart(at);
    if (kept != at)
      QCursor::setPos(mapToGlobal(kept));
    Report(GadgetLeftMoved, kept);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (panButton != Qt::NoButton && event->button() == panButton) {
      panButton = Qt::NoButton;
      RestCursor();
      Report(GadgetPanReleased, InView(event->position().toPoint()));
      return;
    }
    if (event->button() != Qt::LeftButton)
      return;
    QPoint at = event->position().toPoint();
    if (leftHeld) // where the pointer cannot be confined it may have left the visible part
      at = OnVisiblePart(at);
    leftHeld = false;
    dragging = false;
    dragTicks.stop();
    Report(GadgetLeftReleased, at);
  }
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
      Report(GadgetDragCancelled, QPoint());
    else if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
      spaceHeld = true; // the left button pans while Space is held
    else
      QWidget::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
      spaceHeld = false;
    else
      QWidget::keyReleaseEvent(event);
  }
  void focusOutEvent(QFocusEvent *event) override {
    spaceHeld = false; // its release goes elsewhere
    QWidget::focusOutEvent(event);
  }
  // Scrolling moves the canvas under a resting pointer, zooming resizes it: the tile
  // under the pointer changes without a move of the pointer.
  void moveEvent(QMoveEvent *) override { FollowView(); }
  void resizeEvent(QResizeEvent *) override { FollowView(); }
  bool event(QEvent *event) override {
    if (event->type() == QEvent::ToolTip) {
      Report(GadgetHovered, static_cast<QHelpEvent *>(event)->pos());
      return true;
    }
    return QWidget::event(event);
  }

private:
  void Report(int type, QPoint at) {
    Event gadget;
    gadget.kind = GadgetEvent;
    gadget.sourceId = id;
    gadget.type = type;
    gadget.x = at.x();
    gadget.y = at.y();
    PostEvent(gadget);
  }
  // A canvas point in the pixels of the view it stands in.
  QPoint InView(QPoint at) const { return parentWidget() ? mapTo(parentWidget(), at) : at; }
  QPoint OnVisiblePart(QPoint at) const {
    const QRect visible = VisiblePart();
    if (visible.isEmpty())
      return QPoint(std::clamp(at.x(), 0, std::max(0, width() - 1)), std::clamp(at.y(), 0, std::max(0, height() - 1)));
    return QPoint(std::clamp(at.x(), visible.left(), visible.right()),
                  std::clamp(at.y(), visible.top(), visible.bottom()));
  }
  QPoint PointerOnVisiblePart() const { return OnVisiblePart(mapFromGlobal(QCursor::pos())); }
  void FollowView() {
    if (dragging)
      Report(GadgetLeftMoved, PointerOnVisiblePart());
  }
  void Tick() {
    if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
      // The release went elsewhere (a dialog took the pointer): the drag is cancelled.
      leftHeld = false;
      dragging = false;
      dragTicks.stop();
      Report(GadgetDragCancelled, QPoint());
      return;
    }
    Report(GadgetDragTick, PointerOnVisiblePart());
  }

  int id;
  bool leftHeld = false; // a left press on the canvas waits for its release
  bool dragging = false; // that press's drag is on: not released, not cancelled
  bool spaceHeld = false; // Space is down while the canvas has the keyboard focus
  Qt::MouseButton panButton = Qt::NoButton; // the button of a pan that is on
  QTimer dragTicks;      // runs while dragging
};

Canvas *AsCanvas(int id) { return static_cast<Canvas *>(ControlWidget(id)); }

QPointer<Canvas> latestCanvas; // the canvas of the main window

} // namespace

QWidget *NewCanvasWidget(int id, QWidget *parent) {
  latestCanvas = new Canvas(id, parent);
  return latestCanvas;
}

QWidget *CanvasViewport() { return latestCanvas ? latestCanvas->parentWidget() : nullptr; }

QPoint PointerPlaceInView(QPoint global) {
  const QWidget *view = CanvasViewport();
  if (!view)
    return QPoint();
  const QPoint at = view->mapFromGlobal(global);
  return view->rect().contains(at) ? at : QPoint(view->width() / 2, view->height() / 2);
}

QPoint PointerPlaceInView() { return PointerPlaceInView(QCursor::pos()); }

void SetCanvasPicture(QWidget *canvas, int slot, int zoom) {
  auto *view = static_cast<Canvas *>(canvas);
  view->picture = ImageHandle(slot);
  view->zoom = zoom;
  if (!view->drag.shown)
    view->RestCursor();
  view->update();
}

void SetCanvasFill(QWidget *canvas, int32_t colour) {
  auto *view = static_cast<Canvas *>(canvas);
  view->fill = QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
  view->update();
}

void ShowDragMarks(int canvasId, int fromCol, int fromRow, int toCol, int toRow, int pitch, bool allowed) {
  AsCanvas(canvasId)->SetDragTiles(DragTiles{true, fromCol, fromRow, toCol, toRow, pitch, allowed});
}

void EndDragFeedback(int canvasId) { AsCanvas(canvasId)->EndDrag(); }

int DragStartDistance() { return QApplication::startDragDistance(); }

void ShowCanvasTip(int canvasId, int x, int y, const QString &text, int areaX, int areaY, int areaWidth,
                   int areaHeight) {
  QWidget *canvas = ControlWidget(canvasId);
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(canvas->mapToGlobal(QPoint(x, y)), text, canvas, QRect(areaX, areaY, areaWidth, areaHeight));
}

int CanvasVisibleLeft(int canvasId) { return AsCanvas(canvasId)->VisiblePart().left(); }
int CanvasVisibleTop(int canvasId) { return AsCanvas(canvasId)->VisiblePart().top(); }
int CanvasVisibleWidth(int canvasId) { return AsCanvas(canvasId)->VisiblePart().width(); }
int CanvasVisibleHeight(int canvasId) { return AsCanvas(canvasId)->VisiblePart().height(); }
