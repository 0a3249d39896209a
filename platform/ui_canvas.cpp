// The canvas: shows the picture enlarged, reports the left mouse button, the pointer
// during a drag, Escape and hovering, a pan (the middle button, or Space with the left
// button), and draws a drag's marks over the picture.
#include "platform/colour.h"
#include "platform/dragmarks.h"
#include "platform/events.h"
#include "platform/imagelib.h"
#include "platform/overlays.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/zoompaint.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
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

// The two blocks of tiles a drag marks (one tile each for a swap), and whether they can
// be exchanged; or, for a selection, the selected block alone (from and to the same).
struct DragTiles {
  bool shown = false;
  int fromCol = 0, fromRow = 0, toCol = 0, toRow = 0;
  int pitch = 0;          // picture pixels from one tile to the next
  bool allowed = true;
  int cols = 1, rows = 1; // tiles across and down of each block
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
  DragTiles selection;                   // framed over the picture while no drag is on
  ViewOverlays overlays;                 // drawn over the picture, under the drag marks

  void SetOverlays(const ViewOverlays &shown) {
    overlays = shown;
    setMouseTracking(overlays.flags & OverlayCopies);
    pointerTile = QPoint(-1, -1);
    update();
  }

  void SetSelection(const DragTiles &tiles) {
    const QRect before = DragMarksArea(Marks(selection));
    selection = tiles;
    update(QRegion(before) + DragMarksArea(Marks(selection)));
  }

  void SetDragTiles(const DragTiles &tiles) {
    const QRect before = DragMarksArea(Marks(drag)) | DragMarksArea(Marks(selection));
    drag = tiles;
    update(QRegion(before) + DragMarksArea(Marks(drag)));
    if (drag.shown)
      setCursor(drag.allowed ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    else
      RestCursor();
  }

  // The marks of a drag or a selection at the zoom of this moment, in canvas pixels.
  DragMarks Marks(const DragTiles &tiles) const {
    DragMarks marks;
    const int side = tiles.pitch * zoom;
    marks.shown = tiles.shown;
    marks.pressed = QRect(tiles.fromCol * side, tiles.fromRow * side, tiles.cols * side, tiles.rows * side) & rect();
    marks.target = QRect(tiles.toCol * side, tiles.toRow * side, tiles.cols * side, tiles.rows * side) & rect();
    marks.allowed = tiles.allowed;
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
    // The tint goes on each picture row and the tile lines and outlines on each view line
    // as they are made; the numbers after.
    ZoomLineHook tint;
    if (overlays.flags & OverlayMoved)
      tint = MovedTint(overlays, zoom, scale);
    int covered = 0;
    const ViewLineHook lay = LineOverlays(overlays, zoom, scale, deviceArea, covered);
    PaintZoomed(*picture, zoom * scale, deviceArea, view, tint, lay);
    ViewOverlays rest = overlays;
    rest.flags &= ~covered;
    PaintOverlays(view, deviceArea.topLeft(), zoom, scale, rest);
    PaintDragMarks(view, deviceArea.topLeft(), scale, drag.shown ? Marks(drag) : Marks(selection));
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
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    Report(shift ? GadgetShiftPressed : GadgetLeftPressed, event->position().toPoint());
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
    if (!dragging) {
      FollowPointerTile(event->position().toPoint());
      return;
    }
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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
      Report(GadgetDragCancelled, QPoint());
    else if (modifiers == Qt::AltModifier && Nudge(event->key()) != QPoint())
      Report(GadgetNudged, Nudge(event->key()));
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
  // The overlay entries and their keys; not while a drag is on. From the keyboard the
  // menu opens in the middle of the visible part.
  void contextMenuEvent(QContextMenuEvent *event) override {
    if (dragging || actions().isEmpty())
      return;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard)
      at = VisiblePart().center();
    QMenu::exec(actions(), mapToGlobal(at), nullptr, this);
  }
  void leaveEvent(QEvent *) override {
    if (hasMouseTracking())
      FollowPointerTile(QPoint(-1, -1));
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
  // One tile's step for Alt and an arrow key; (0, 0) for other keys.
  static QPoint Nudge(int key) {
    switch (key) {
    case Qt::Key_Left: return {-1, 0};
    case Qt::Key_Right: return {1, 0};
    case Qt::Key_Up: return {0, -1};
    case Qt::Key_Down: return {0, 1};
    default: return {};
    }
  }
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
  // While copies are shown: the pointer went onto another whole tile, or off them.
  void FollowPointerTile(QPoint at) {
    if (!hasMouseTracking())
      return;
    QPoint tile(-1, -1);
    int col = 0, row = 0;
    if (rect().contains(at) && OverlayTileAt(overlays, zoom, at, col, row))
      tile = QPoint(col, row);
    if (tile == pointerTile)
      return;
    pointerTile = tile;
    Report(GadgetPointerMoved, tile.x() < 0 ? QPoint(-1, -1) : at);
  }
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
  QPoint pointerTile{-1, -1}; // the whole tile under the pointer last reported, (-1, -1) for none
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

void ShowBlockMarks(int canvasId, int fromCol, int fromRow, int toCol, int toRow, int cols, int rows, int pitch,
                    bool allowed) {
  AsCanvas(canvasId)->SetDragTiles(DragTiles{true, fromCol, fromRow, toCol, toRow, pitch, allowed, cols, rows});
}

void ShowSelectionFrame(int canvasId, int col, int row, int cols, int rows, int pitch) {
  const bool shown = cols > 0 && rows > 0;
  AsCanvas(canvasId)->SetSelection(DragTiles{shown, col, row, col, row, pitch, true, cols, rows});
}

void EndDragFeedback(int canvasId) { AsCanvas(canvasId)->EndDrag(); }

void ShowOverlays(int canvasId, const ViewOverlays &overlays) { AsCanvas(canvasId)->SetOverlays(overlays); }

void AddCanvasMenuItem(int canvasId, int id, const QString &text, const QString &key) {
  Canvas *canvas = AsCanvas(canvasId);
  auto *action = new QAction(text, canvas);
  action->setCheckable(true);
  action->setShortcut(QKeySequence(key));
  action->setShortcutContext(Qt::WidgetShortcut); // the key works while the view has the focus
  action->setObjectName(QString("canvasItem%1").arg(id));
  canvas->addAction(action);
  QObject::connect(action, &QAction::triggered, canvas, [id] {
    Event menu;
    menu.kind = MenuEvent;
    menu.menuId = id;
    PostEvent(menu);
  });
}

void CheckCanvasMenuItem(int canvasId, int id, bool checked) {
  for (QAction *action : AsCanvas(canvasId)->actions())
    if (action->objectName() == QString("canvasItem%1").arg(id))
      action->setChecked(checked);
}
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
