#include "Main/close_signals.h"

// The close requests of Windows: the end of the session. WM_QUERYENDSESSION
// reaches Qt, which asks its session manager to commit the program's data;
// the window closes then, while the system still waits for the answer,
// rather than at WM_ENDSESSION, after which the process may end at any time.

#include <QGuiApplication>
#include <QSessionManager>

struct CloseSignals::Source {};

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
  // At once, inside the request: the system waits for the answer until the
  // window has closed. A second request finds it closed.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &CloseSignals::closeRequested);
}

CloseSignals::~CloseSignals() = default;
