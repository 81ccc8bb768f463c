// The port list of the window: filled at start-up, probed again as the user
// opens it, and following the devices that come and go.

#include <QApplication>
#include <QSignalBlocker>

#include "Main/main_form.h"
#include "Main/port_watch.h"
#include "Main/program.h"
#include "serial/port_listing.h"
#include "serial/port_probe.h"
#include "ui_main_form.h"

void TMainForm::FillPortList(const talmir::serial::PortListing& ports) {
  PortList* list = ui_->GenPort;
  const QString selected = list->currentText();
  {
    // The list passes through states nobody needs to hear of.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const talmir::serial::ListedPort& port : ports.ports) {
      list->addItem(QString::fromStdString(port.name));
      list->setItemData(list->count() - 1, QString::fromStdString(port.device), Qt::ToolTipRole);
    }
    const int kept = selected.isEmpty() ? -1 : list->findText(selected);
    list->setCurrentIndex(kept >= 0 ? kept : (ports.ports.empty() ? -1 : 0));
  }
  // Devices the user may have expected in the list, and why they are not.
  unavailablePorts_ = ports.unavailable;
  ShowPortDevice();
}

void TMainForm::RefreshPorts() {
  std::vector<std::string> names;
  std::vector<talmir::serial::RefusedPort> refused;
  talmir::serial::ProbePorts(names, refused);
  FillPortList(talmir::serial::DescribePorts(names, refused));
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
