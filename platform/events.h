// Plain event values and the queue that carries them from Qt to the event loop.
#pragma once

#include <QString>
#include <QStringList>

enum EventKind {
  GadgetEvent, // a control reported something: sourceId, type, and x, y for the canvas
  MenuEvent,   // a menu item or its shortcut: menuId
  WheelEvent,  // one wheel message: rotation, > 0 away from the user
  DropEvent,   // something dropped on the window: dropKind, files
  CloseEvent,  // the close box, the window menu's Close, or the close key
  SizeEvent,   // the window changed size (not when minimised)
  OtherEvent,  // anything else the toolkit reports; ignored
  EventKindCount
};

enum GadgetType {
  GadgetClicked,          // a push button was clicked
  GadgetSelectionChanged, // the user changed a drop-down list's selection
  GadgetLeftPressed,      // left button pressed on the canvas, x and y in canvas pixels
  GadgetLeftReleased,     // left button released on the canvas, x and y in canvas pixels
  GadgetLeftMoved,        // the pointer moved over the canvas (or the canvas under it) while the left
                          // button pressed there is held; x and y in canvas pixels, on its visible part
  GadgetDragTick,         // about 30 times a second while that button is held: x and y as above
  GadgetDragCancelled,    // during a drag: Escape pressed while the canvas has the keyboard focus, the
                          // right button pressed, or the left button let go where the canvas could not
                          // see it (in a dialog)
  GadgetPanPressed,       // the middle button, or the left with Space held, pressed on the canvas: a pan
                          // starts; x and y in the view's pixels (they stay put while the canvas moves)
  GadgetPanMoved,         // the pointer moved while that button is held; x and y in the view's pixels
  GadgetPanReleased,      // that button let go: the pan is over
  GadgetHovered,          // the pointer rested on the canvas long enough for a tooltip; x and y
  GadgetShiftPressed,     // left button pressed on the canvas with Shift held, x and y as for a press
  GadgetNudged,           // Alt and an arrow key while the canvas has the focus: x, y the step (-1..1)
  GadgetPointerMoved,     // while copies are shown, the pointer went onto another whole tile (x, y),
                          // or off the whole tiles (x and y -1)
  GadgetOther             // scrolling, resizing and the like; ignored
};

enum DropKind { DropFiles, DropOther };

struct Event {
  EventKind kind = OtherEvent;
  int sourceId = -1;      // control id of a gadget event
  int type = GadgetOther; // GadgetType of a gadget event
  int menuId = -1;        // item id of a menu event
  int x = 0, y = 0;       // pointer position in canvas pixels; of a wheel event, a pan or a window
                          // shortcut, in the view's pixels (the view's middle when the pointer is elsewhere)
  int rotation = 0;       // signed wheel rotation, 120 a notch
  int dropKind = DropOther;
  QString files;      // dropped paths separated by the character with code 10
  QStringList paths;  // the same paths whole, as the toolkit listed them (a name may hold a line feed)
};

// Appends an event. A size event replaces one that is still waiting; a canvas's pointer
// move or drag tick replaces one of its kind that is still the last in the queue.
void PostEvent(const Event &event);

// Blocks, letting Qt run, until an event is waiting, and takes it off the queue.
Event WaitEvent();

// Takes the next event without waiting; false when the queue is empty.
bool TakeEvent(Event &event);

// Lets Qt deliver what it has pending, without waiting for more.
void PumpToolkit();

int PendingEventCount();

// Drops the events that reached the queue after its first keep, except close and size
// events: input to the main window during work that a non-modal window reports is kept
// out, as a modal window would. True when a close event is waiting.
bool DropInputAfter(int keep);
void ClearEvents();
