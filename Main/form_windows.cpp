#include "Main/form_windows.h"

#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <array>

#include "Main/error_box.h"
#include "Main/line_note_text.h"
#include "Main/translation.h"
#include "Main/wrapped_tip.h"
#include "generator/gen_state.h"
#include "generator/int_text.h"
#include "generator/messages.h"
#include "ui_main_form.h"

using talmir::generator::gmContinuous;
using talmir::generator::gmIdle;
using talmir::generator::gmSeries;
using talmir::generator::gmSingle;

namespace {

// Dark orange: readable on the window's grey, and not the red of an error.
const QColor kMarkColour(0xB3, 0x4D, 0x00);

// The read-out's tooltip wraps this much narrower than the window, which
// leaves room for the tooltip's frame and margins.
constexpr int kTipInset = 40;

}  // namespace

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FormWindows::portName() const {
  return ui_.GenPort->currentText().toStdString();
}

std::string FormWindows::divisorText() const { return ui_.BaudEdit->positionsText(); }

talmir::platform::PortRate FormWindows::rateInForce() const {
  if (ownRate_ != 0) return talmir::platform::PortRate::Own(ownRate_);
  // The editor keeps the field a divisor; a text that is not one is a fault
  // of the program, shown as any other.
  return talmir::platform::PortRate::OfDivisor(talmir::generator::StrToIntOrThrow(divisorText()));
}

std::string FormWindows::seriesText() const { return ui_.SeriesEdit->text().toStdString(); }

bool FormWindows::dtrTicked() const { return ui_.DTRCheckBox->isChecked(); }

bool FormWindows::rtsTicked() const { return ui_.RTSCheckBox->isChecked(); }

void FormWindows::pressModeButton(std::int32_t mode) {
  QAbstractButton* button = ui_.StopGenBtn;
  if (mode == gmSingle) button = ui_.SingleGenBtn;
  if (mode == gmSeries) button = ui_.SeriesGenBtn;
  if (mode == gmContinuous) button = ui_.ContGenBtn;
  button->setChecked(true);
}

void FormWindows::setToolPanelEnabled(bool enabled) { ui_.ToolPanel->setEnabled(enabled); }

void FormWindows::selectAndFocusSeries() {
  ui_.SeriesEdit->selectAll();
  ui_.SeriesEdit->setFocus(Qt::OtherFocusReason);
}

void FormWindows::showError(std::string_view text, std::string_view caption, std::string_view detail) {
  // The boxes' texts stay as they are in every language; their caption is a
  // word of the window's.
  const QString shownCaption =
      caption == talmir::generator::kErrorCaption ? tr("Ошибка") : FromUtf8(caption);
  // The reason beneath says which port it is about.
  const QString shownDetail = detail.empty() ? QString() : ui_.GenPort->currentText() + QStringLiteral(": ") + FromUtf8(detail);
  ShowErrorBox(&form_, FromUtf8(text), shownCaption, shownDetail);
}

bool FormWindows::keepAlive(std::chrono::milliseconds period) {
  if (closeRequested_) return false;
  // Paints and a request to close are handled; clicks wait, as they would
  // for a handler that did not return, and come once it has.
  waiting_ = true;
  input_.begin();
  QEventLoop loop;
  QTimer::singleShot(period, &loop, &QEventLoop::quit);
  loop.exec();
  input_.end();
  waiting_ = false;
  return !closeRequested_;
}

void FormWindows::setDivisorText(const std::string& text) { ui_.BaudEdit->setPositionsText(text); }

void FormWindows::setReadout(const std::string& caption) { ui_.BaudLabel->setText(FromUtf8(caption)); }

void FormWindows::setLineNote(const talmir::line::LineNote& note) {
  ui_.BaudLabel->setToolTip(WrappedTip(LineNoteText(note, QLocale()), form_.width() - kTipInset));
  // The caption stays the read-out's own; only its colour tells that the
  // line differs from it.
  if (!note.marked) {
    ui_.BaudLabel->setPalette(QPalette());
    return;
  }
  QPalette palette = ui_.BaudLabel->palette();
  palette.setColor(QPalette::WindowText, kMarkColour);
  ui_.BaudLabel->setPalette(palette);
}

void FormWindows::setOwnRateInForce(std::uint32_t ownRate) {
  ownRate_ = ownRate;
  // The field keeps its palette while in force; out of force only its text
  // is dimmed, so it still reads and takes an edit that ends the own rate.
  if (ownRate == 0) {
    if (divisorPalette_) ui_.BaudEdit->setPalette(*divisorPalette_);
    divisorPalette_.reset();
    ui_.BaudEdit->setToolTip(QString());
    return;
  }
  if (!divisorPalette_) divisorPalette_ = ui_.BaudEdit->palette();
  QPalette dimmed = *divisorPalette_;
  // The field's own text is navy in every group, its disabled one too.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    dimmed.setColor(group, QPalette::Text, Qt::gray);
  ui_.BaudEdit->setPalette(dimmed);
  ui_.BaudEdit->setToolTip(
      QCoreApplication::translate("LineNote", "Делитель не действует: порт задан своей скоростью микросхемы, %1 бод. "
                                              "Любое изменение делителя возвращает его.")
          .arg(ownRate));
}

std::string FormWindows::decimalSeparator() const { return QLocale().decimalPoint().toStdString(); }

talmir::line::ReadoutUnits FormWindows::readoutUnits() const {
  return talmir::line::ReadoutUnitsIn(WindowLanguage());
}

void FormWindows::pressStopButton() { pressModeButton(gmIdle); }

void FormWindows::SetCellGlyph(int cell, int glyph) {
  const std::array<CellImage*, talmir::settings::kCellCount> cells{
      ui_.StartBit, ui_.Bit0, ui_.Bit1, ui_.Bit2, ui_.Bit3,
      ui_.Bit4,     ui_.Bit5, ui_.Bit6, ui_.Bit7, ui_.StopBit};
  cells.at(static_cast<std::size_t>(cell - 1))->setGlyph(glyphs_.glyph(glyph));
}
