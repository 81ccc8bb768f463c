#pragma once
// The window as generation control, the divisor editor and the pattern editor
// see it: one adapter serves all three interfaces, so what two of them share
// (the divisor's text, the error box) is read and shown in one place.

#include <QCoreApplication>
#include <QPalette>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Main/glyph_list.h"
#include "Main/input_hold.h"
#include "generator/generation_window.h"
#include "settings/divisor_window.h"
#include "settings/pattern_editor.h"

namespace Ui {
class MainForm;
}
class QWidget;

QString FromUtf8(std::string_view text);

class FormWindows final : public talmir::generator::GenerationWindow,
                          public talmir::settings::DivisorWindow,
                          public talmir::settings::PatternWindow {
  Q_DECLARE_TR_FUNCTIONS(FormWindows)

 public:
  FormWindows(Ui::MainForm& ui, QWidget& form) : ui_(ui), form_(form) {}

  // Both generation control and the divisor editor.
  void showError(std::string_view text, std::string_view caption, std::string_view detail) override;
  // The window shows every kind of error the same way.
  void showError(talmir::generator::ErrorKind, std::string_view text, std::string_view caption,
                 std::string_view detail) override {
    showError(text, caption, detail);
  }

  // Generation control.
  // The own rate in force, else the divisor the field shows.
  talmir::platform::PortRate rateInForce() const override;
  std::string portName() const override;
  std::string seriesText() const override;
  bool dtrTicked() const override;
  bool rtsTicked() const override;
  void pressModeButton(std::int32_t mode) override;
  void setToolPanelEnabled(bool enabled) override;
  void selectAndFocusSeries() override;
  bool keepAlive(std::chrono::milliseconds period) override;

  // A close request that came while a handler waited in keepAlive: the
  // window closes once that handler has returned.
  bool waiting() const { return waiting_; }
  void requestClose() { closeRequested_ = true; }
  bool closeRequested() const { return closeRequested_; }

  // The divisor editor.
  std::string divisorText() const override;
  void setDivisorText(const std::string& text) override;
  void setReadout(const std::string& caption) override;
  void setLineNote(const talmir::line::LineNote& note) override;
  void setOwnRateInForce(std::uint32_t ownRate) override;
  std::uint32_t ownRateInForce() const override { return ownRate_; }
  std::string decimalSeparator() const override;
  talmir::line::ReadoutUnits readoutUnits() const override;
  void pressStopButton() override;

  // The pattern editor. Cells 1..10: StartBit, Bit0..Bit7, StopBit.
  void SetCellGlyph(int cell, int glyph) override;

 private:
  Ui::MainForm& ui_;
  QWidget& form_;
  GlyphList glyphs_;
  // The user's input while keepAlive waits.
  InputHold input_;
  bool waiting_ = false;
  bool closeRequested_ = false;
  // The divisor field's palette while it is not in force; none while it is.
  std::optional<QPalette> divisorPalette_;
  // The rate of the chip's own in force; 0 while the field is.
  std::uint32_t ownRate_ = 0;
};
