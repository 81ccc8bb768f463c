// The port list of the window: filled at start-up, probed again as the user
// opens it, and following the devices that come and go.

#include <QApplication>
#include <QSignalBlocker>

#include "Main/main_form.h"
#include "Main/port_watch.h"
#include "Main/program.h"
#include "platform/port_api.h"
#include "serial/port_error.h"
#include "serial/port_probe.h"
#include "ui_main_form.h"

void TMainForm::FillPortList(const std::vector<std::string>& names,
                             const std::vector<talmir::serial::RefusedPort>& refused) {
  PortList* list = ui_->GenPort;
  const QString selected = list->currentText();
  {
    // The list passes through states nobody needs to hear of.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& name : names) {
      list->addItem(QString::fromStdString(name));
      list->setItemData(list->count() - 1, QString::fromStdString(talmir::platform::ports().describe(name)),
                        Qt::ToolTipRole);
    }
    const int kept = selected.isEmpty() ? -1 : list->findText(selected);
    list->setCurrentIndex(kept >= 0 ? kept : (names.empty() ? -1 : 0));
  }
  refusedPorts_.clear();
  for (const auto& port : refused) {
    // Devices the user may have expected in the list, and why they are not.
    refusedPorts_ += QStringLiteral("\n%1 (%2): %3")
                         .arg(QString::fromStdString(port.name),
                              QString::fromStdString(talmir::platform::ports().describe(port.name)),
                              QString::fromStdString(talmir::serial::PortErrorText(port.error)));
  }
  ShowPortDevice();
}

void TMainForm::RefreshPorts() {
  std::vector<std::string> names;
  std::vector<talmir::serial::RefusedPort> refused;
  talmir::serial::ProbePorts(names, refused);
  FillPortList(names, refused);
}

void TMainForm::PortDevicesChanged() {
  if (program_->frozen()) return;
  // Not under a box, the open list or a single frame's wait: the user or a
  // handler is in the middle of something there. A moment later will do.
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
      windows_->waiting()) {
    portWatch_->later();
    return;
  }
  // The open port first: once it is closed, the probe sees its device too.
  Deliver([this] { program_->generation().PortDevicesChanged(); });
  Deliver([this] { RefreshPorts(); });
}
