#include "Main/frequency_entry.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <memory>

#include "Main/frequency_dialog.h"
#include "solver/line_rates.h"

FrequencyEntry::FrequencyEntry(QWidget& form, QLabel& readout, QWidget& panel, std::function<std::string()> port,
                               Apply apply)
    : QObject(&form), form_(form), readout_(readout), panel_(panel), port_(std::move(port)), apply_(std::move(apply)) {
  auto* key = new QShortcut(QKeySequence(Qt::Key_F2), &form);
  connect(key, &QShortcut::activated, this, &FrequencyEntry::Open);
  readout_.installEventFilter(this);
}

bool FrequencyEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &readout_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Open();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void FrequencyEntry::Open() {
  // A series or a single frame on its way: the settings wait, as the panel does.
  if (!panel_.isEnabled()) return;
  const std::string port = port_();
  std::unique_ptr<talmir::solver::LineRates> line;
  if (port.empty()) {
    line = std::make_unique<talmir::solver::DeviceRates>(talmir::platform::DeviceIdentity{});
  } else {
    line = std::make_unique<talmir::solver::PortRates>(port);
  }
  FrequencyDialog dialog(*line, &form_, port);
  if (dialog.exec() == QDialog::Accepted && dialog.choice()) apply_(*dialog.choice());
}
