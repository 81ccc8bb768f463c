#include "Main/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <string>
#include <utility>
#include <vector>

#include "Main/error_box.h"
#include "Main/port_watch.h"
#include "Main/program.h"
#include "Main/startup_probe.h"
#include "generator/gen_state.h"
#include "serial/serial_port.h"
#include "serial/port_listing.h"
#include "ui_main_form.h"

namespace gen = talmir::generator;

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
}

TMainForm::~TMainForm() = default;

void TMainForm::Deliver(const std::function<void()>& handler) {
  RunShowingErrors(this, handler);
  // A close put off while a box showed comes once the last box is answered
  // and its handler has returned.
  if (closeAfterBox_ && QApplication::activeModalWidget() == nullptr) {
    closeAfterBox_ = false;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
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
    closeAfterBox_ = true;
    event->ignore();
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
