#pragma once
// What the system says in place of the user's close becomes a request to
// close the window, so that the program ends as the user's close ends it:
// Stop, the port's settings back, its lock file gone. One implementation per
// system:
// - Linux (linux/close_signals.cpp): SIGTERM, SIGHUP (the session ends: a
//   logout, a closed terminal) and SIGINT. The handler only writes a byte
//   into a pipe; the main thread reads it through its event loop and emits
//   closeRequested, where everything else is safe.
// - Windows (windows/close_signals.cpp): the end of the session (log off,
//   shut down), which Qt reports as its session manager's commit request
//   before the system ends the process. The program has no console, so no
//   console event reaches it; taskkill without /F and the taskbar's close
//   send the window WM_CLOSE, which is the user's close already.

#include <QObject>
#include <memory>

class CloseSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. One object at a time, made after the application.
  explicit CloseSignals(QObject* parent = nullptr);
  // The system's requests are handled as before it came.
  ~CloseSignals() override;
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

 signals:
  // On the thread that made this object, as the main loop next runs after a
  // request; requests that come before that make one.
  void closeRequested();

 private:
  // What the system's requests come through (a pipe and its notifier on Linux).
  struct Source;
  std::unique_ptr<Source> source_;
};
