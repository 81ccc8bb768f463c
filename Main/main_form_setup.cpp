// How the window looks and which handler each control's event reaches.

#include <QButtonGroup>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>

#include "Main/main_form.h"

namespace {

constexpr QColor kNavy(0x00, 0x00, 0x80);

// Laid out for a narrow sans face 11 pixels high, in which the read-out fits
// its fixed width; without that face, the plain one a pixel smaller fits too.
QFont WindowFace() {
  QFont face(QStringLiteral("DejaVu Sans Condensed"));
  face.setPixelSize(11);
  if (QFontInfo(face).family() == face.family()) return face;
  face.setFamily(QStringLiteral("DejaVu Sans"));
  face.setPixelSize(10);
  return face;
}

void paintTextNavy(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, kNavy);
  palette.setColor(QPalette::ButtonText, kNavy);
  palette.setColor(QPalette::WindowText, kNavy);
  widget->setPalette(palette);
}

}  // namespace

void TMainForm::SetupLook() {
  // A fixed dialog frame with a close box only, at the same place every time.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(361, 187);
  move(366, 229);

  setFont(WindowFace());
  // These labels take the width of their captions.
  for (QLabel* label : {ui_.Label2, ui_.Label3, ui_.Label4, ui_.Label12}) {
    label->resize(label->sizeHint().width(), label->height());
  }

  for (QWidget* field : {static_cast<QWidget*>(ui_.GenPort), static_cast<QWidget*>(ui_.BaudEdit),
                         static_cast<QWidget*>(ui_.SeriesEdit)}) {
    paintTextNavy(field);
  }
  QPalette divisorPalette = ui_.BaudEdit->palette();
  divisorPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
  ui_.BaudEdit->setPalette(divisorPalette);
  QPalette readoutPalette = ui_.BaudLabel->palette();
  readoutPalette.setColor(QPalette::WindowText, Qt::black);
  ui_.BaudLabel->setPalette(readoutPalette);

  ui_.SeriesUpDown->setAssociate(ui_.SeriesEdit);
}

void TMainForm::SetupConnections() {
  connect(ui_.SingleGenBtn, &QAbstractButton::clicked, this, &TMainForm::SingleGenBtnClick);
  connect(ui_.ContGenBtn, &QAbstractButton::clicked, this, &TMainForm::ContGenBtnClick);
  connect(ui_.SeriesGenBtn, &QAbstractButton::clicked, this, &TMainForm::SeriesGenBtnClick);
  connect(ui_.StopGenBtn, &QAbstractButton::clicked, this, &TMainForm::StopGenBtnClick);
  connect(ui_.DTRCheckBox, &QAbstractButton::clicked, this, &TMainForm::DTRCheckBoxClick);
  connect(ui_.RTSCheckBox, &QAbstractButton::clicked, this, &TMainForm::RTSCheckBoxClick);

  // Only a pick by the user moves the port; a selection made by the program
  // changes no more than the tooltip.
  connect(ui_.GenPort, &QComboBox::activated, this, &TMainForm::GenPortChange);
  connect(ui_.GenPort, &QComboBox::currentIndexChanged, this, &TMainForm::ShowPortDevice);

  connect(ui_.BaudEdit, &DivisorEdit::changed, this, &TMainForm::BaudEditChange);
  connect(ui_.UpDown10000, &UpDown::changingEx, this, &TMainForm::UpDown10000ChangingEx);
  connect(ui_.UpDown1000, &UpDown::changingEx, this, &TMainForm::UpDown1000ChangingEx);
  connect(ui_.UpDown100, &UpDown::changingEx, this, &TMainForm::UpDown100ChangingEx);
  connect(ui_.UpDown10, &UpDown::changingEx, this, &TMainForm::UpDown10ChangingEx);
  connect(ui_.UpDown1, &UpDown::changingEx, this, &TMainForm::UpDown1ChangingEx);

  connect(ui_.Bit0, &CellImage::clicked, this, &TMainForm::Bit0Click);
  connect(ui_.Bit1, &CellImage::clicked, this, &TMainForm::Bit1Click);
  connect(ui_.Bit2, &CellImage::clicked, this, &TMainForm::Bit2Click);
  connect(ui_.Bit3, &CellImage::clicked, this, &TMainForm::Bit3Click);
  connect(ui_.Bit4, &CellImage::clicked, this, &TMainForm::Bit4Click);
  connect(ui_.Bit5, &CellImage::clicked, this, &TMainForm::Bit5Click);
  connect(ui_.Bit6, &CellImage::clicked, this, &TMainForm::Bit6Click);
  connect(ui_.Bit7, &CellImage::clicked, this, &TMainForm::Bit7Click);
}

void TMainForm::ShowPortDevice() {
  QString tip = ui_.GenPort->currentData(Qt::ToolTipRole).toString();
  if (!refusedPorts_.isEmpty()) tip += QStringLiteral("\nNot available:") + refusedPorts_;
  ui_.GenPort->setToolTip(tip.trimmed());
}
