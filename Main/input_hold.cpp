#include "Main/input_hold.h"

#include <QApplication>
#include <QEvent>

namespace {

// What the user does, as it reaches a window (a widget's share of it comes
// from its window) or, for a key of a shortcut, the shortcut.
bool IsInput(const QObject* receiver, const QEvent* event) {
  if (event->type() == QEvent::Shortcut) return true;
  if (!receiver->isWindowType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputHold::~InputHold() {
  if (holding_) qApp->removeEventFilter(this);
}

void InputHold::begin() {
  if (holding_) return;
  holding_ = true;
  qApp->installEventFilter(this);
}

void InputHold::end() {
  if (!holding_) return;
  holding_ = false;
  qApp->removeEventFilter(this);
  if (!held_.empty()) QMetaObject::invokeMethod(this, &InputHold::DeliverNext, Qt::QueuedConnection);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
  if (!holding_ || !IsInput(watched, event)) return false;
  held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

void InputHold::DeliverNext() {
  // A wait that began again holds on to it all; its end sends it on.
  if (holding_ || held_.empty()) return;
  if (QApplication::activeModalWidget() != nullptr) {
    held_.clear();
    return;
  }
  Held next = std::move(held_.front());
  held_.pop_front();
  if (!held_.empty()) QMetaObject::invokeMethod(this, &InputHold::DeliverNext, Qt::QueuedConnection);
  if (next.receiver) QCoreApplication::sendEvent(next.receiver, next.event.get());
}
