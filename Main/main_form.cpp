#include "Main/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "Main/blocked_close.h"
#include "Main/error_box.h"
#include "Main/port_watch.h"
#include "Main/program.h"
#include "Main/startup_probe.h"
#include "generator/gen_state.h"
#include "serial/serial_port.h"
#include "serial/port_listing.h"
#include "ui_main_form.h"

namespace gen = talmir::generator;

namespace {

// How often a close that waits looks again whether its way is clear.
constexpr std::chrono::milliseconds kPendingCloseCheck{10};

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainForm>()) {
  // Before the controls, so that they are measured and laid out in the
  // window's face (the program makes it the application's too, see main).
  SetupFace();
  ui_->setupUi(this);
  MarkStartup("controls");
  windows_ = std::make_unique<FormWindows>(*ui_, *this);
  MarkStartup("glyphs");
  SetupLook();
  MarkStartup("look");
  pendingCloseCheck_ = new QTimer(this);
  pendingCloseCheck_->setInterval(kPendingCloseCheck);
  connect(pendingCloseCheck_, &QTimer::timeout, this, &TMainForm::TryPendingClose);
  blockedClose_ = std::make_unique<BlockedClose>(*this, [this] { PendClose(PendingClose::OnceAnswered); });
}

TMainForm::~TMainForm() = default;

void TMainForm::Deliver(const std::function<void()>& handler) {
  ++delivering_;
  RunShowingErrors(this, handler);
  --delivering_;
  // A close put off while a box showed comes once the last box is answered
  // and its handler has returned.
  if (pendingClose_ != PendingClose::None && delivering_ == 0) {
    QMetaObject::invokeMethod(this, &TMainForm::TryPendingClose, Qt::QueuedConnection);
  }
}

void TMainForm::closeForTheSystem() { PendClose(PendingClose::AtOnce); }

void TMainForm::PendClose(PendingClose how) {
  pendingClose_ = std::max(pendingClose_, how);
  TryPendingClose();
}

bool TMainForm::GiveWay() {
  if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr) {
    popup->close();
    return true;
  }
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
    // Its exec returns to the handler that showed it, which goes on as it
    // does after the user's answer; a box inside a dialog goes first.
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr) {
      dialog->reject();
    } else {
      modal->close();
    }
    return true;
  }
  if (windows_->waiting()) {
    windows_->requestClose();
    return true;
  }
  return false;
}

void TMainForm::TryPendingClose() {
  if (pendingClose_ == PendingClose::None || !isVisible()) {
    pendingClose_ = PendingClose::None;
    pendingCloseCheck_->stop();
    return;
  }
  // What was sent away has not returned yet to the loop it was shown from.
  const bool gaveWay = pendingClose_ == PendingClose::AtOnce && GiveWay();
  if (gaveWay || QApplication::activeModalWidget() != nullptr || windows_->waiting() || delivering_ > 0) {
    pendingCloseCheck_->start();
    return;
  }
  pendingClose_ = PendingClose::None;
  pendingCloseCheck_->stop();
  close();
}

void TMainForm::post(std::function<void()> call) {
  // A call still queued when the window goes is dropped with it; one that
  // runs after the worker's release does nothing (the worker's gate sees to
  // that).
  QMetaObject::invokeMethod(
      this, [this, call = std::move(call)] { Deliver(call); }, Qt::QueuedConnection);
}

std::function<void(std::function<void()>)> TMainForm::poster() {
  return [this](std::function<void()> call) { post(std::move(call)); };
}

void TMainForm::attach(Program& program, StartupPorts ports) {
  program_ = &program;
  portWatch_ = std::make_unique<PortWatch>(std::move(ports.watch));
  startupListing_ = std::move(ports.listing);
  MarkStartup("watch");
  SetupConnections();
  ui_->SeriesProgress->setSource(program.progress());
  Deliver([this] { FormCreate(); });
}

void TMainForm::FormCreate() {
  gen::Pattern = gen::kDefaultPattern;
  program_->pattern().ShowPattern();
  program_->divisor().BaudEditChange();
  MarkStartup("editors");
  FillPortList(std::exchange(startupListing_, {}));
  MarkStartup("ports");
}

void TMainForm::FormClose() {
  if (program_ == nullptr) return;
  ui_->SeriesProgress->release();
  Deliver([this] { program_->Freeze(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (QApplication::activeModalWidget() != nullptr) {
    // A box is up, and the handler that showed it goes on once it is
    // answered: the window closes after that, not under it.
    event->ignore();
    PendClose(PendingClose::OnceAnswered);
    return;
  }
  if (windows_->waiting()) {
    // A single frame is waiting for its byte to leave: it gives up, and the
    // window closes as soon as its handler has returned.
    windows_->requestClose();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}
