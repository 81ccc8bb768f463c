#include "Main/blocked_close.h"

// The window manager's close on Windows: WM_CLOSE to the window (the close
// box, Alt+F4, the task bar's close, taskkill without /F).

#include <windows.h>

#include <QCoreApplication>
#include <QWidget>
#include <utility>

BlockedClose::BlockedClose(const QWidget& window, std::function<void()> closed)
    : window_(window), closed_(std::move(closed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

bool BlockedClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "windows_generic_MSG") return false;
  const auto* msg = static_cast<const MSG*>(message);
  if (msg->message != WM_CLOSE || msg->hwnd != reinterpret_cast<HWND>(window_.internalWinId()) || !blocked()) {
    return false;
  }
  closed_();
  return false;
}
