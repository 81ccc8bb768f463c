#pragma once
// The window manager's close of a window that a modal box or dialog holds.
// The toolkit drops it there, before the window hears of it; the user who
// closed the window while a box showed expects it to close once the box is
// answered. This object hears the close first and hands it to `closed`,
// after which the toolkit goes on as before (and drops it). A close that
// comes while no modal window is up is the toolkit's as usual. One
// implementation per system:
// - Linux (linux/blocked_close.cpp): WM_DELETE_WINDOW of the window, on X11
//   (the toolkit's xcb platform); on other platforms nothing comes.
// - Windows (windows/blocked_close.cpp): WM_CLOSE of the window.
// What both share (the filter's end, when a close is blocked) is in
// blocked_close.cpp.

#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

class BlockedClose final : public QAbstractNativeEventFilter {
 public:
  // Hears closes of `window` while the object lives. Made after the application.
  BlockedClose(const QWidget& window, std::function<void()> closed);
  ~BlockedClose() override;
  BlockedClose(const BlockedClose&) = delete;
  BlockedClose& operator=(const BlockedClose&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // True while a modal window other than `window_` is up, so that the
  // toolkit would drop the window's close.
  bool blocked() const;

  const QWidget& window_;
  std::function<void()> closed_;
  // The X atoms of a close (0 where there is no X display).
  unsigned protocols_ = 0;
  unsigned deleteWindow_ = 0;
};
