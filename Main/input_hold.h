#pragma once
// The user's input to the program's windows, held back while a handler waits
// with the window kept alive (a single frame's wait), and delivered in the
// order it came once the wait is over, as input to a handler that has not
// returned would be. Everything else goes on meanwhile: painting, timers, and
// the window manager's close, which the toolkit's own way of holding input
// (QEventLoop::ExcludeUserInputEvents) would hold back with the clicks.

#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

class QEvent;

class InputHold final : public QObject {
  Q_OBJECT

 public:
  InputHold() = default;
  ~InputHold() override;
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

  // From begin to end, input waits. What waited is delivered once the main
  // loop runs with no hold again; where a modal box has come up by then, it
  // is dropped, as the box would have refused it.
  void begin();
  void end();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One event at a time, each from the main loop: a handler that an event
  // starts may show a box, which the next event must then find up.
  void DeliverNext();

  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::deque<Held> held_;
  bool holding_ = false;
};
