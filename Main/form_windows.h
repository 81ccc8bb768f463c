#pragma once
// The window as generation control, the divisor editor and the pattern editor
// see it: each reads and sets the controls its interface names, and nothing
// else.

#include <QString>
#include <string>
#include <string_view>

#include "Main/glyph_list.h"
#include "generator/generation_window.h"
#include "settings/divisor_window.h"
#include "settings/pattern_editor.h"

namespace Ui {
class MainForm;
}
class QWidget;

QString FromUtf8(std::string_view text);

class FormGenerationWindow final : public talmir::generator::GenerationWindow {
 public:
  FormGenerationWindow(Ui::MainForm& ui, QWidget& form) : ui_(ui), form_(form) {}

  std::string portName() const override;
  std::string divisorText() const override;
  std::string seriesText() const override;
  int seriesPosition() const override;
  bool dtrTicked() const override;
  bool rtsTicked() const override;
  void pressModeButton(std::int32_t mode) override;
  void setToolPanelEnabled(bool enabled) override;
  void selectAndFocusSeries() override;
  void showError(std::string_view text, std::string_view caption) override;

 private:
  Ui::MainForm& ui_;
  QWidget& form_;
};

class FormDivisorWindow final : public talmir::settings::DivisorWindow {
 public:
  FormDivisorWindow(Ui::MainForm& ui, QWidget& form) : ui_(ui), form_(form) {}

  std::string divisorText() const override;
  void setDivisorText(const std::string& text) override;
  void setReadout(const std::string& caption) override;
  std::string decimalSeparator() const override;
  void pressStopButton() override;
  void showError(std::string_view text, std::string_view caption) override;

 private:
  Ui::MainForm& ui_;
  QWidget& form_;
};

class FormPatternWindow final : public talmir::settings::PatternWindow {
 public:
  explicit FormPatternWindow(Ui::MainForm& ui) : ui_(ui) {}

  // Cells 1..10: StartBit, Bit0..Bit7, StopBit.
  void SetCellGlyph(int cell, int glyph) override;

 private:
  Ui::MainForm& ui_;
  GlyphList glyphs_;
};
