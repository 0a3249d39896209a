/*
 * Routes each event from the window to the code that handles it, then does what that handler asks
 * for afterwards. Dispatch picks a handler by the event's kind from a table. Gadget and menu
 * events go to RunRow, which runs the first row of gadgetRows or menuRows whose source and type
 * match and returns that row's Tail. Dispatch then applies the Tail: ControlTail refreshes the
 * controls and the view, and any tail but NoTail moves the keyboard focus to the canvas. EventLoop
 * handles one event at a time and ends the program once a close event has set quitRequested.
 */
#include "app/dispatch.h"

#include "app/about.h"
#include "app/dropped.h"
#include "app/history.h"
#include "app/ids.h"
#include "app/mainwindow.h"
#include "app/state.h"
#include "grid/grid.h"
#include "grid/gridcolor.h"
#include "grid/gridundo.h"
#include "image/navigate.h"
#include "image/openimage.h"
#include "image/saveimage.h"
#include "image/view.h"
#include "platform/dialogs.h"
#include "platform/overlays.h"
#include "platform/ui.h"
#include "tilemap/blockdrag.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapstep.h"
#include "tilemap/resetcommands.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiletip.h"
#include "tilemap/viewoverlays.h"

#include <iterator>
#include <new>

namespace {

// The follow-up Dispatch runs after a handler. NoTail leaves the controls, the view and the focus
// as they are.
enum Tail {
  NoTail,
  FocusTail,   // the keyboard focus to the canvas
  ControlTail, // UpdateControls, RefreshView, then the focus tail
};

// A row type that matches every event type of its source. OnMenu always looks rows up with it.
constexpr int anyType = -1;

// One entry of a dispatch table. Only the first row that matches an event runs, so a second row
// with the same source and type would never be reached.
struct Row {
  int source;                   // control id, or menu item id
  int type;                     // gadget type, or anyType
  void (*steps)(const Event &); // the row's steps, in order
  Tail tail;
};

// Item 0 of the combo is the 8 x 8 entry, as CreateControls fills it. Any other selection counts
// as 16 x 16.
bool ComboShows8x8() { return ComboSelection(TileModeCombo) == 0; }

// The rows keep one line each, as the table reads.
// clang-format off
const Row gadgetRows[] = {
    {AddGridButton, GadgetClicked,
     [](const Event &) { RunStep(GridStep(), [] { if (ComboShows8x8() ? AddGrid8() : AddGrid16()) gridOn = 1; }); }, ControlTail},
    {RemoveGridButton, GadgetClicked,
     [](const Event &) { RunStep(GridStep(), [] { if (ComboShows8x8() ? RemoveGrid8() : RemoveGrid16()) gridOn = 0; }); }, ControlTail},
    // Undone and redone as one step, with or without the restore.
    {TileModeCombo, GadgetSelectionChanged,
     [](const Event &) { const bool restore = AskRestoreForTileMode(); RunStep(MapStep(restore), [&] { ChangeTileMode(restore); }); }, ControlTail},
    {ResetMapButton, GadgetClicked,
     [](const Event &) { RunStep(MapStep(true), [] { if (RestoreTiles()) { InitTileMap(); remapped = 0; } }); }, ControlTail},
    {ViewCanvas, GadgetLeftPressed, [](const Event &event) { PlainPressed(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetShiftPressed, [](const Event &event) { SelectPressed(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetLeftReleased,
     [](const Event &event) { if (dragKind == SwapDrag) FileStep(CanvasReleased(event.x, event.y)); else FileStep(BlockReleased(event.x, event.y)); }, NoTail},
    {ViewCanvas, GadgetLeftMoved, [](const Event &event) { PointerDragged(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetDragTick, [](const Event &event) { PointerDragged(event.x, event.y); ScrollAtViewEdge(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetDragCancelled, [](const Event &) { CancelOrClearSelection(); }, NoTail},
    {ViewCanvas, GadgetNudged, [](const Event &event) { FileStep(NudgeSelection(event.x, event.y)); }, NoTail},
    {ViewCanvas, GadgetHovered, [](const Event &event) { ShowTileTip(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetPointerMoved, [](const Event &event) { PointAtTile(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetPanPressed, [](const Event &event) { PanPressed(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetPanMoved, [](const Event &event) { PanMoved(event.x, event.y); }, NoTail},
    {ViewCanvas, GadgetPanReleased, [](const Event &) { PanReleased(); }, NoTail},
};

// Menu items and the shortcuts of the window and the canvas. Open Image clears the history only
// when a picture was opened. It resets zoom to 1 and redraws either way, and moves to the
// picture's top left only after a successful open.
const Row menuRows[] = {
    {MenuOpenImage, anyType,
     [](const Event &) { const bool opened = OpenImage(QString()); if (opened) ClearHistory(); zoom = 1; RefreshView(); if (opened) ShowPictureEdge(-1, -1); }, FocusTail},
    {MenuSaveImage, anyType, [](const Event &) { SaveImageAs(); }, FocusTail},
    {MenuQuit, anyType, [](const Event &) { EndProgram(); }, NoTail},
    {MenuOpenMap, anyType, [](const Event &) { RunStep(MapStep(false), [] { OpenMap(QString()); }); UpdateControls(); }, FocusTail},
    {MenuSaveMap, anyType, [](const Event &) { SaveMapAs(); }, FocusTail},
    {MenuResetMap, anyType,
     [](const Event &) {
       // This row refreshes the view and controls inside the procedure, and only when RestoreTiles
       // succeeds, because its tail is FocusTail and not ControlTail.
       RunStep(MapStep(true), [] { if (RestoreTiles()) { RefreshView(); InitTileMap(); remapped = 0; UpdateControls(); } });
     }, FocusTail},
    {MenuGridColor, anyType, [](const Event &) { ChooseGridColor(); }, FocusTail},
    {MenuAbout, anyType, [](const Event &) { ShowAbout(); }, FocusTail},
    // The view's context menu: overlays over the picture, never in it.
    {MenuTileLines, anyType, [](const Event &) { ToggleOverlay(OverlayLines); UpdateControls(); }, NoTail},
    {MenuTileNumbers, anyType, [](const Event &) { ToggleOverlay(OverlayNumbers); UpdateControls(); }, NoTail},
    {MenuMovedTiles, anyType, [](const Event &) { ToggleOverlay(OverlayMoved); UpdateControls(); }, NoTail},
    {MenuCopies, anyType, [](const Event &) { ToggleOverlay(OverlayCopies); UpdateControls(); }, NoTail},
    // The shortcuts that have no menu item. Undo and redo end a drag first, so that its
    // release exchanges nothing.
    {UndoShortcut, anyType, [](const Event &) { CancelDrag(); if (UndoStep()) { UpdateControls(); RefreshView(); } }, FocusTail},
    {RedoShortcut, anyType, [](const Event &) { CancelDrag(); if (RedoStep()) { UpdateControls(); RefreshView(); } }, FocusTail},
    {ZoomInShortcut, anyType, [](const Event &event) { ZoomAt(1, event.x, event.y); }, NoTail},
    {ZoomOutShortcut, anyType, [](const Event &event) { ZoomAt(-1, event.x, event.y); }, NoTail},
    {ZoomFitShortcut, anyType, [](const Event &) { ZoomToFit(); }, NoTail},
    {ViewLeftShortcut, anyType, [](const Event &) { ShowPictureEdge(-1, 0); }, NoTail},
    {ViewRightShortcut, anyType, [](const Event &) { ShowPictureEdge(1, 0); }, NoTail},
    {ViewTopLeftShortcut, anyType, [](const Event &) { ShowPictureEdge(-1, -1); }, NoTail},
    {ViewBottomRightShortcut, anyType, [](const Event &) { ShowPictureEdge(1, 1); }, NoTail},
};
// clang-format on

template <size_t N> Tail RunRow(const Row (&rows)[N], int source, int type, const Event &event) {
  // A linear search in table order. The tables are small and each event runs at most one row.
  for (const Row &row : rows)
    if (row.source == source && (row.type == anyType || row.type == type)) {
      // The steps run before the tail is returned, so the tail's UpdateControls and RefreshView
      // see the state the steps left behind.
      row.steps(event);
      return row.tail;
    }
  // A source or type with no row, such as a canvas event kind that is not listed, does nothing and
  // leaves the focus where it was.
  return NoTail;
}

// Gadget rows must match both the control id and the event type. For example, a left press and a
// Shift press on ViewCanvas reach different rows.
Tail OnGadget(const Event &event) { return RunRow(gadgetRows, event.sourceId, event.type, event); }

// Menu events are looked up by menuId alone. Every menu row has anyType, so the first row with
// that id wins.
Tail OnMenu(const Event &event) { return RunRow(menuRows, event.menuId, anyType, event); }

// The wheel's rotation and the pointer position go straight to WheelStep, which works out the
// zoom. The focus does not move.
Tail OnWheel(const Event &event) {
  WheelStep(event.rotation, event.x, event.y);
  return NoTail;
}

// Only file drops are handled. Other kinds of drop change nothing.
Tail OnDrop(const Event &event) {
  if (event.dropKind != DropFiles)
    return NoTail;
  // When the toolkit gave no list of paths, the single text of names is opened by its first line.
  // Otherwise the list is used, so a name that contains a line feed stays whole.
  if (event.paths.isEmpty())
    OpenDroppedFile(event.files);
  else
    OpenDroppedFiles(event.paths); // each name whole, line feeds and all
  return FocusTail;
}

// This only sets the flag. EventLoop ends the program after this Dispatch returns, so the current
// event finishes first.
Tail OnClose(const Event &) {
  quitRequested = 1;
  return NoTail;
}

// A resize lays the scroller and the Reset Map button out again, then returns the focus to the
// canvas.
Tail OnSize(const Event &) {
  LayoutMainWindow();
  return FocusTail;
}

Tail OnOther(const Event &) { return NoTail; }

// One handler per event kind, in the order of EventKind.
Tail (*const handlers[])(const Event &) = {OnGadget, OnMenu, OnWheel, OnDrop, OnClose, OnSize, OnOther};
// Keeps the table as long as EventKind, so that indexing by a valid kind stays inside it.
static_assert(std::size(handlers) == EventKindCount);

} // namespace

void Dispatch(const Event &event) {
  Tail tail = NoTail;
  try {
    // A kind outside 0 to EventKindCount - 1 runs no handler and leaves the tail at NoTail.
    tail = event.kind >= 0 && event.kind < EventKindCount ? handlers[event.kind](event) : NoTail;
  } catch (const std::bad_alloc &) {
    // The program's own steps ask for their memory before they change anything; memory
    // that Qt or the standard library could not get on the way ends the step, never the program.
    ShowWarning("Out of memory", "ZIRF ran out of memory; the last step was not carried out.");
    // After the warning the focus goes back to the canvas. The controls and the view are not
    // refreshed here.
    tail = FocusTail;
  }
  // ControlTail also falls through to the focus step below, because it is not NoTail.
  if (tail == ControlTail) {
    UpdateControls();
    RefreshView();
  }
  if (tail != NoTail)
    FocusControl(ViewCanvas);
}

// Never returns. The only way out is EndProgram, reached here or from the Quit menu row.
void EventLoop() {
  for (;;) {
    Dispatch(WaitEvent());
    if (quitRequested)
      EndProgram();
  }
}

// Ends the process with exit status 0.
void EndProgram() { EndProcess(0); }
