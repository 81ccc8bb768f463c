// How the window looks and which handler each control's event reaches.

#include <QButtonGroup>
#include <QLabel>
#include <QPalette>
#include <string>

#include "Main/frequency_entry.h"
#include "Main/main_form.h"
#include "Main/port_watch.h"
#include "Main/program.h"
#include "Main/window_face.h"
#include "settings/setting_apply.h"
#include "solver/setting_rate.h"
#include "ui_main_form.h"

namespace {

constexpr QColor kNavy(0x00, 0x00, 0x80);

void paintTextNavy(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, kNavy);
  palette.setColor(QPalette::ButtonText, kNavy);
  palette.setColor(QPalette::WindowText, kNavy);
  widget->setPalette(palette);
}

}  // namespace

void TMainForm::SetupFace() { setFont(WindowFace()); }

void TMainForm::SetupLook() {
  // A fixed dialog frame with a close box only, at the same place every time.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(361, 187);
  move(366, 229);

  // These labels take the width of their captions.
  for (QLabel* label : {ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label12}) {
    label->resize(label->sizeHint().width(), label->height());
  }

  for (QWidget* field : {static_cast<QWidget*>(ui_->GenPort), static_cast<QWidget*>(ui_->BaudEdit),
                         static_cast<QWidget*>(ui_->SeriesEdit)}) {
    paintTextNavy(field);
  }
  QPalette divisorPalette = ui_->BaudEdit->palette();
  divisorPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
  ui_->BaudEdit->setPalette(divisorPalette);
  QPalette readoutPalette = ui_->BaudLabel->palette();
  readoutPalette.setColor(QPalette::WindowText, Qt::black);
  ui_->BaudLabel->setPalette(readoutPalette);

  ui_->SeriesUpDown->setAssociate(ui_->SeriesEdit);
}

void TMainForm::SetupConnections() {
  auto& generation = program_->generation();
  auto& divisor = program_->divisor();
  auto& pattern = program_->pattern();
  // Each control's event reaches its handler through Deliver, so that an
  // error escaping a handler is shown and the program goes on.
  const auto bind = [this](auto* control, auto signal, auto handler) {
    connect(control, signal, this, [this, handler](auto&&...) { Deliver(handler); });
  };

  connect(ui_->SingleGenBtn, &QAbstractButton::clicked, this, [this, &generation] {
    Deliver([&generation] { generation.SingleGenBtnClick(); });
    // A close requested while the single frame waited comes now.
    if (windows_->closeRequested()) close();
  });
  bind(ui_->ContGenBtn, &QAbstractButton::clicked, [&generation] { generation.ContGenBtnClick(); });
  connect(ui_->SeriesGenBtn, &QAbstractButton::clicked, this, [this, &generation] {
    Deliver([&generation] { generation.SeriesGenBtnClick(); });
    // The series it started shows its progress.
    ui_->SeriesProgress->follow();
  });
  bind(ui_->StopGenBtn, &QAbstractButton::clicked, [&generation] { generation.StopGenBtnClick(); });
  bind(ui_->DTRCheckBox, &QAbstractButton::clicked, [&generation] { generation.DTRCheckBoxClick(); });
  bind(ui_->RTSCheckBox, &QAbstractButton::clicked, [&generation] { generation.RTSCheckBoxClick(); });

  // Only a pick by the user moves the port; a selection made by the program
  // changes no more than the tooltip.
  bind(ui_->GenPort, &QComboBox::activated, [&generation] { generation.GenPortChange(); });
  connect(ui_->GenPort, &QComboBox::currentIndexChanged, this, &TMainForm::ShowPortDevice);
  // The list follows the ports: probed again as the user opens it, and
  // when the system shows devices coming or going.
  bind(ui_->GenPort, &PortList::opening, [this] { RefreshPorts(); });
  connect(portWatch_.get(), &PortWatch::changed, this, &TMainForm::PortDevicesChanged);

  bind(ui_->BaudEdit, &DivisorEdit::changed, [&divisor] { divisor.BaudEditChange(); });
  // The spinners' requests: the editor decides, and it keeps every spinner
  // where it is.
  using Request = void (talmir::settings::DivisorEditor::*)(bool&, talmir::settings::UpDownDirection);
  const auto spinner = [this, &divisor](UpDown* control, Request request) {
    connect(control, &UpDown::changingEx, this, [this, &divisor, request](bool* allowChange, int, int direction) {
      Deliver([&] { (divisor.*request)(*allowChange, static_cast<talmir::settings::UpDownDirection>(direction)); });
    });
  };
  spinner(ui_->UpDown10000, &talmir::settings::DivisorEditor::UpDown10000ChangingEx);
  spinner(ui_->UpDown1000, &talmir::settings::DivisorEditor::UpDown1000ChangingEx);
  spinner(ui_->UpDown100, &talmir::settings::DivisorEditor::UpDown100ChangingEx);
  spinner(ui_->UpDown10, &talmir::settings::DivisorEditor::UpDown10ChangingEx);
  spinner(ui_->UpDown1, &talmir::settings::DivisorEditor::UpDown1ChangingEx);

  bind(ui_->Bit0, &CellImage::clicked, [&pattern] { pattern.Bit0Click(); });
  bind(ui_->Bit1, &CellImage::clicked, [&pattern] { pattern.Bit1Click(); });
  bind(ui_->Bit2, &CellImage::clicked, [&pattern] { pattern.Bit2Click(); });
  bind(ui_->Bit3, &CellImage::clicked, [&pattern] { pattern.Bit3Click(); });
  bind(ui_->Bit4, &CellImage::clicked, [&pattern] { pattern.Bit4Click(); });
  bind(ui_->Bit5, &CellImage::clicked, [&pattern] { pattern.Bit5Click(); });
  bind(ui_->Bit6, &CellImage::clicked, [&pattern] { pattern.Bit6Click(); });
  bind(ui_->Bit7, &CellImage::clicked, [&pattern] { pattern.Bit7Click(); });

  // From the read-out to a frequency: the setting chosen goes in whole.
  new FrequencyEntry(
      *this, *ui_->BaudLabel, *ui_->ToolPanel, [this] { return windows_->portName(); },
      [this, &pattern](const talmir::solver::Setting& setting) {
        Deliver([this, &pattern, setting] {
          talmir::settings::ApplySetting(setting.pattern, talmir::solver::RateOf(setting), program_->divisor(),
                                         pattern, program_->worker());
        });
      });
}

void TMainForm::ShowPortDevice() {
  QString tip = ui_->GenPort->currentData(Qt::ToolTipRole).toString();
  if (!unavailablePorts_.empty()) {
    tip += QLatin1Char('\n') + tr("Недоступны:");
    for (const auto& port : unavailablePorts_) {
      tip += QLatin1Char('\n') + QString::fromStdString(talmir::serial::UnavailableText(port));
    }
  }
  ui_->GenPort->setToolTip(tip.trimmed());
  // The read-out's note is about the selected port's line.
  if (program_ != nullptr) program_->divisor().ShowLineNote();
}
