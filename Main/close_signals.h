#pragma once
// SIGTERM, SIGHUP (the session ends: a logout, a closed terminal) and SIGINT
// as a request to close the window, so that the program ends as the user's
// close ends it: Stop, the port's settings back, its lock file gone. The
// handler only writes a byte into a pipe; the main thread reads it through
// its event loop and emits closeRequested, where everything else is safe.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class CloseSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. One object at a time.
  explicit CloseSignals(QObject* parent = nullptr);
  // The signals are handled as before it came, before the pipe goes.
  ~CloseSignals() override;
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

 signals:
  // On the thread that made this object, as the main loop next runs after a
  // signal; signals that come before that make one request.
  void closeRequested();

 private:
  void Drain();

  int readFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};
