#include "Main/blocked_close.h"

// The window manager's close on X11: a WM_PROTOCOLS client message naming
// WM_DELETE_WINDOW, sent to the window (ICCCM 4.2.8.1).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

BlockedClose::BlockedClose(const QWidget& window, std::function<void()> closed)
    : window_(window), closed_(std::move(closed)) {
  // The interface is there wherever the toolkit was built for X11; its
  // connection only on an X display.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr; connection != nullptr) {
    protocols_ = Atom(connection, "WM_PROTOCOLS");
    deleteWindow_ = Atom(connection, "WM_DELETE_WINDOW");
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

bool BlockedClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (deleteWindow_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
  const auto* request = static_cast<const xcb_client_message_event_t*>(message);
  if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_) return false;
  if (request->window != window_.internalWinId() || !blocked()) return false;
  closed_();
  return false;
}
