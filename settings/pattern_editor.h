#pragma once
// The pattern editor: ten bit cells trace the line through one frame (start
// bit, data bits 0..7, stop bit); a click on a data cell toggles its bit.

#include <cstdint>

#include "generator/worker_control.h"
#include "settings/divisor_editor.h"

namespace talmir::settings {

inline constexpr int kCellCount = 10;

// The glyph of cell 1..10 for `pattern`: 2 x (level of the cell before) +
// (level of this cell), the level before cell 1 being the idle level 1.
// 0 low, 1 rising edge, 2 falling edge, 3 high.
int CellGlyph(std::uint8_t pattern, int cell);

class PatternWindow {
 public:
  virtual ~PatternWindow() = default;
  // Shows glyph `glyph` (0..3) in cell `cell` (1..10).
  virtual void SetCellGlyph(int cell, int glyph) = 0;
};

class PatternEditor {
 public:
  PatternEditor(PatternWindow& window, DivisorEditor& divisor, generator::WorkerControl& worker);

  // Gives all ten cells the glyphs of the current Pattern (start-up).
  void ShowPattern();
  // Makes `pattern` the Pattern, in one store, and shows it. Neither the
  // worker nor the read-out is told: for a caller that holds the worker and
  // puts a rate in force next (ApplySetting), whose purge and read-out
  // serve the new pattern too.
  void PutPattern(std::uint8_t pattern);

  // Toggle data bit k, tell the worker, redraw cells k+2 and k+3, refresh
  // the read-out.
  void Bit0Click();
  void Bit1Click();
  void Bit2Click();
  void Bit3Click();
  void Bit4Click();
  void Bit5Click();
  void Bit6Click();
  void Bit7Click();

 private:
  void Toggle(int bit);

  PatternWindow& window_;
  DivisorEditor& divisor_;
  generator::WorkerControl& worker_;
};

}  // namespace talmir::settings
