// Pointer confinement on X11: an active pointer grab whose confine-to window is an
// input-only child of the program's window covering the area. Qt has no call for this
// (its own grabs confine nothing), so it goes to xcb directly.
#include "platform/confine.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)

#include <cmath>
#include <xcb/xcb.h>

namespace {

xcb_window_t confineWindow = XCB_NONE; // the input-only child while the pointer is confined
xcb_connection_t *confinedOn = nullptr;

xcb_connection_t *X11Connection() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// area in the window's native pixels.
QRect NativeArea(QWidget *window, const QRect &area) {
  const qreal ratio = window->devicePixelRatioF();
  const QPoint topLeft(int(std::ceil(area.left() * ratio)), int(std::ceil(area.top() * ratio)));
  const QPoint bottomRight(int(std::floor((area.right() + 1) * ratio)) - 1,
                           int(std::floor((area.bottom() + 1) * ratio)) - 1);
  return QRect(topLeft, bottomRight);
}

} // namespace

void ConfinePointer(QWidget *window, const QRect &area) {
  xcb_connection_t *connection = X11Connection();
  const QRect native = NativeArea(window, area);
  if (!connection || !window || native.isEmpty())
    return;
  if (confineWindow != XCB_NONE) {
    const uint32_t geometry[] = {uint32_t(native.x()), uint32_t(native.y()), uint32_t(native.width()),
                                 uint32_t(native.height())};
    xcb_configure_window(connection, confineWindow,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    xcb_flush(connection);
    return;
  }
  const xcb_window_t parent = xcb_window_t(window->winId());
  confineWindow = xcb_generate_id(connection);
  confinedOn = connection;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, confineWindow, parent, int16_t(native.x()),
                    int16_t(native.y()), uint16_t(native.width()), uint16_t(native.height()), 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(connection, confineWindow);
  // Events keep going to the program's windows as without the grab (owner events).
  const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                          XCB_EVENT_MASK_LEAVE_WINDOW;
  const xcb_grab_pointer_cookie_t cookie =
      xcb_grab_pointer(connection, 1, parent, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, confineWindow,
                       XCB_NONE, XCB_CURRENT_TIME);
  xcb_grab_pointer_reply_t *reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
  const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
  free(reply);
  if (!grabbed)
    ReleasePointer(); // positions are still kept on the area by the caller
}

void ReleasePointer() {
  if (confineWindow == XCB_NONE)
    return;
  xcb_ungrab_pointer(confinedOn, XCB_CURRENT_TIME);
  xcb_destroy_window(confinedOn, confineWindow);
  xcb_flush(confinedOn);
  confineWindow = XCB_NONE;
  confinedOn = nullptr;
}

#else // a Qt without X11 support

void ConfinePointer(QWidget *, const QRect &) {}
void ReleasePointer() {}

#endif
