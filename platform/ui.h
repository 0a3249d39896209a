// The window, its menu, status bar and controls, addressed by the ids the program
// gives them. Implemented over Qt Widgets in zirf_platform_ui; nothing here names a
// toolkit type, so the program's logic never sees one.
#pragma once

#include <QString>
#include <cstdint>

// Starts the toolkit. False, after one line on stderr, when no display can be opened.
bool InitPlatform(int &argc, char **argv);

// Releases the window, its controls and every image, and ends the process.
[[noreturn]] void EndProcess(int exitCode);

// The main window: inner size including the menu bar, centred on the primary screen.
void OpenMainWindow(const QString &title, int innerWidth, int innerHeight);
void SetWindowMinimumSize(int width, int height);
void EnableFileDrops();
void ShowMainWindow();
QString WindowTitle();

// The menu bar, built in order: a title, then its items and separators.
void AddMenuTitle(const QString &title);
void AddMenuItem(int id, const QString &text); // text may hold "\t" and the shortcut's text
void AddMenuSeparator();
void AddShortcut(int id, const QString &keys); // keys as "Ctrl+O"; delivered as menu event id
// A shortcut of the main window without a menu item, whichever control has the focus;
// delivered as a menu event with id and the pointer's place in the view (its middle when
// the pointer is elsewhere). One id may have several shortcuts.
void AddWindowShortcut(int id, const QString &keys);
// A shortcut that holds only while the control has the keyboard focus; delivered as
// AddWindowShortcut's are.
void AddControlShortcut(int controlId, int id, const QString &keys);

// The status bar: field 0 takes what field 1 (fixed width) leaves.
void CreateStatusBar(int lastFieldWidth);
void SetStatusText(int field, const QString &text); // centred
QString StatusText(int field);

// W, H and S: the client area below the menu bar (status bar included) and the status bar's height.
int ClientWidth();
int ClientHeight();
int StatusBarHeight();

// Controls, with positions measured from the top left of the client area.
void CreateLabel(int id, int x, int y, int width, int height, const QString &text);
void CreateCombo(int id, int x, int y, int width, int height);
void AddComboItem(int id, const QString &text);
void SetComboSelection(int id, int index); // produces no event
int ComboSelection(int id);
void CreateButton(int id, int x, int y, int width, int height, const QString &text);
void CreateScroller(int id, int x, int y, int width, int height, int scrollStep);
void CreateCanvas(int id, int scrollerId, int width, int height);
void FillCanvas(int id, int32_t colour);
void SetScrollerBackground(int id, int32_t colour);

// What assistive technology calls the control and says of it, and its tooltip (none when empty).
void SetControlHelp(int id, const QString &accessibleName, const QString &toolTip, const QString &description);
// The text label labelId names the control controlId for assistive technology.
void LabelControl(int labelId, int controlId);

void EnableControl(int id, bool enabled);
bool ControlEnabled(int id);
void MoveControl(int id, int x, int y);
void ResizeControl(int id, int width, int height);
int ControlX(int id);
int ControlY(int id);
int ControlWidth(int id);
int ControlHeight(int id);
void FocusControl(int id);
bool ControlHasFocus(int id);

// The scroller's inner area, which the canvas fills.
int ScrollerInnerWidth(int id);
int ScrollerInnerHeight(int id);
void SetScrollerInnerWidth(int id, int width);
void SetScrollerInnerHeight(int id, int height);

// From now on the canvas paints the image that slot holds at this moment, at zoom;
// it keeps that image even if the slot is replaced, until the next call.
void ShowPicture(int canvasId, int slot, int zoom);

// Where the scroller's view stands on its inner area: the inner-area coordinate at the
// view's left or top edge (negative while a smaller inner area is shown centred), the
// greatest such coordinate the scroll bars reach, and the view's size.
int ScrollerOffsetX(int id);
int ScrollerOffsetY(int id);
int ScrollerMaxX(int id);
int ScrollerMaxY(int id);
int ScrollerViewWidth(int id);
int ScrollerViewHeight(int id);
// The view's size with no scroll bars shown: the room an inner area has without scrolling.
int ScrollerRoomWidth(int id);
int ScrollerRoomHeight(int id);
// Scrolls so that inner-area point (x, y) stands at the view's top left, as far as the
// scroll bars reach.
void ScrollScrollerTo(int id, int x, int y);

// The part of the canvas that its scroller shows now, in canvas pixels.
int CanvasVisibleLeft(int canvasId);
int CanvasVisibleTop(int canvasId);
int CanvasVisibleWidth(int canvasId);
int CanvasVisibleHeight(int canvasId);

// A drag's feedback over the canvas, never in the picture: marks on the tile pressed,
// (fromCol, fromRow), and on the tile a release would take, (toCol, toRow), tiles pitch
// picture pixels square at the canvas's zoom; the pointer a closed hand. allowed false:
// the target's mark and the pointer say that the exchange is refused.
void ShowDragMarks(int canvasId, int fromCol, int fromRow, int toCol, int toRow, int pitch, bool allowed);
// The same for a block of cols x rows tiles pressed at (fromCol, fromRow), the top left
// tile of the block, and the block it would move to at (toCol, toRow).
void ShowBlockMarks(int canvasId, int fromCol, int fromRow, int toCol, int toRow, int cols, int rows, int pitch,
                    bool allowed);
// The selected block of cols x rows tiles from (col, row), framed over the canvas while no
// drag is on; cols or rows 0: no selection.
void ShowSelectionFrame(int canvasId, int col, int row, int cols, int rows, int pitch);
// The drag is over for the program: marks gone, the pointer's shape back and no longer
// confined, no more pointer reports until the next press.
void EndDragFeedback(int canvasId);

// The overlays drawn over the canvas from now on, never into the picture.
struct ViewOverlays;
void ShowOverlays(int canvasId, const ViewOverlays &overlays);

// A checkable entry of the canvas's context menu (right button, or the Menu key), with a
// key that works while the canvas has the focus ("L"); delivered as menu event id.
void AddCanvasMenuItem(int canvasId, int id, const QString &text, const QString &key);
void CheckCanvasMenuItem(int canvasId, int id, bool checked);

// Pixels the pointer must move, as the platform has it, before a press becomes a drag.
int DragStartDistance();

// A tooltip with text at canvas point (x, y), kept while the pointer stays inside the
// area (canvas pixels); empty text hides any tooltip.
void ShowCanvasTip(int canvasId, int x, int y, const QString &text, int areaX, int areaY, int areaWidth,
                   int areaHeight);
