#include "Main/main_form.h"

#include <QCloseEvent>
#include <string>
#include <utility>
#include <vector>

#include "Main/error_box.h"
#include "generator/gen_state.h"
#include "platform/port_api.h"
#include "serial/port_error.h"
#include "serial/serial_port.h"

namespace gen = talmir::generator;
namespace settings = talmir::settings;

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      ui_(),
      windows_(ui_, *this),
      generation_(windows_, worker_),
      divisor_(windows_, generation_, worker_),
      pattern_(windows_, divisor_, worker_) {
  ui_.setupUi(this);
  SetupLook();
  SetupConnections();
  Deliver([this] { FormCreate(); });
}

TMainForm::~TMainForm() {
  if (thread_ != nullptr) FormClose();
}

template <typename Handler>
void TMainForm::Deliver(Handler&& handler) {
  RunShowingErrors(this, std::forward<Handler>(handler));
}

void TMainForm::PostToMain(std::function<void()> call) {
  // A call still queued when the worker has been released does nothing (the
  // worker's gate sees to that); one queued when the window goes is dropped.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TMainForm::FormCreate() {
  gen::GenMode = gen::gmIdle;
  gen::WorkerEvents events;
  events.seriesDone = [this](std::uint64_t run) { Deliver([this, run] { generation_.SeriesDone(run); }); };
  events.portFailed = [this](std::uint64_t run) { Deliver([this, run] { generation_.PortFailed(run); }); };
  thread_ = std::make_unique<gen::TGenThread>(
      [this](std::function<void()> call) { PostToMain(std::move(call)); }, std::move(events));
  worker_.attach(thread_.get());
  gen::Pattern = gen::kDefaultPattern;
  pattern_.ShowPattern();
  divisor_.BaudEditChange();
  std::vector<std::string> names;
  std::vector<talmir::serial::RefusedPort> refused;
  talmir::serial::EnumPorts(names, refused);
  for (const std::string& name : names) {
    ui_.GenPort->addItem(QString::fromStdString(name));
    ui_.GenPort->setItemData(ui_.GenPort->count() - 1,
                             QString::fromStdString(talmir::platform::ports().describe(name)),
                             Qt::ToolTipRole);
  }
  for (const auto& port : refused) {
    // Devices the user may have expected in the list, and why they are not.
    refusedPorts_ += QStringLiteral("\n%1 (%2): %3")
                         .arg(QString::fromStdString(port.name),
                              QString::fromStdString(talmir::platform::ports().describe(port.name)),
                              QString::fromStdString(talmir::serial::PortErrorText(port.error)));
  }
  ui_.GenPort->setCurrentIndex(names.empty() ? -1 : 0);
  ShowPortDevice();
}

void TMainForm::FormClose() {
  Deliver([this] { generation_.StopGenBtnClick(); });
  if (thread_ == nullptr) return;
  thread_->Suspend();
  worker_.attach(nullptr);
  thread_.reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (windows_.waiting()) {
    // A single frame is waiting for its byte to leave: it gives up, and the
    // window closes as soon as its handler has returned.
    windows_.requestClose();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::Bit0Click() { Deliver([this] { pattern_.Bit0Click(); }); }
void TMainForm::Bit1Click() { Deliver([this] { pattern_.Bit1Click(); }); }
void TMainForm::Bit2Click() { Deliver([this] { pattern_.Bit2Click(); }); }
void TMainForm::Bit3Click() { Deliver([this] { pattern_.Bit3Click(); }); }
void TMainForm::Bit4Click() { Deliver([this] { pattern_.Bit4Click(); }); }
void TMainForm::Bit5Click() { Deliver([this] { pattern_.Bit5Click(); }); }
void TMainForm::Bit6Click() { Deliver([this] { pattern_.Bit6Click(); }); }
void TMainForm::Bit7Click() { Deliver([this] { pattern_.Bit7Click(); }); }

void TMainForm::BaudEditChange() { Deliver([this] { divisor_.BaudEditChange(); }); }

namespace {

settings::UpDownDirection ToDirection(int direction) {
  return static_cast<settings::UpDownDirection>(direction);
}

}  // namespace

// The spinners' requests: the editor decides, and it keeps every spinner
// where it is.
void TMainForm::UpDown10000ChangingEx(bool* allowChange, int, int direction) {
  Deliver([&] { divisor_.UpDown10000ChangingEx(*allowChange, ToDirection(direction)); });
}
void TMainForm::UpDown1000ChangingEx(bool* allowChange, int, int direction) {
  Deliver([&] { divisor_.UpDown1000ChangingEx(*allowChange, ToDirection(direction)); });
}
void TMainForm::UpDown100ChangingEx(bool* allowChange, int, int direction) {
  Deliver([&] { divisor_.UpDown100ChangingEx(*allowChange, ToDirection(direction)); });
}
void TMainForm::UpDown10ChangingEx(bool* allowChange, int, int direction) {
  Deliver([&] { divisor_.UpDown10ChangingEx(*allowChange, ToDirection(direction)); });
}
void TMainForm::UpDown1ChangingEx(bool* allowChange, int, int direction) {
  Deliver([&] { divisor_.UpDown1ChangingEx(*allowChange, ToDirection(direction)); });
}

void TMainForm::SingleGenBtnClick() {
  Deliver([this] { generation_.SingleGenBtnClick(); });
  if (windows_.closeRequested()) close();
}
void TMainForm::ContGenBtnClick() { Deliver([this] { generation_.ContGenBtnClick(); }); }
void TMainForm::SeriesGenBtnClick() { Deliver([this] { generation_.SeriesGenBtnClick(); }); }
void TMainForm::StopGenBtnClick() { Deliver([this] { generation_.StopGenBtnClick(); }); }
void TMainForm::GenPortChange() { Deliver([this] { generation_.GenPortChange(); }); }
void TMainForm::DTRCheckBoxClick() { Deliver([this] { generation_.DTRCheckBoxClick(); }); }
void TMainForm::RTSCheckBoxClick() { Deliver([this] { generation_.RTSCheckBoxClick(); }); }
