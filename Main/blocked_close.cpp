#include "Main/blocked_close.h"

// What is the same on every system: the filter goes with the object, and a
// close is the toolkit's to drop only while another window is modal.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

BlockedClose::~BlockedClose() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool BlockedClose::blocked() const {
  const QWindow* modal = QGuiApplication::modalWindow();
  return modal != nullptr && modal != window_.windowHandle();
}
