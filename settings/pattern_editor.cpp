#include "settings/pattern_editor.h"

#include <cstdint>

#include "generator/gen_state.h"

namespace talmir::settings {

PatternEditor::PatternEditor(PatternWindow& window, DivisorEditor& divisor,
                             generator::WorkerControl& worker)
    : window_(window), divisor_(divisor), worker_(worker) {}

void PatternEditor::ShowPattern() {
  const std::uint8_t pattern = generator::Pattern.load();
  for (int cell = 1; cell <= kCellCount; ++cell) window_.SetCellGlyph(cell, CellGlyph(pattern, cell));
}

void PatternEditor::PutPattern(std::uint8_t pattern) {
  generator::Pattern = pattern;
  ShowPattern();
}

void PatternEditor::Toggle(int bit) {
  // One store of the whole byte: the worker sends either the old pattern or
  // the new one, never a mix.
  const auto mask = static_cast<std::uint8_t>(1U << bit);
  const std::uint8_t pattern = static_cast<std::uint8_t>(generator::Pattern.fetch_xor(mask) ^ mask);
  // First, so that the new pattern reaches the line as soon as it can.
  worker_.PatternChanged();
  // Bit k is the level of cell k+2, and only that cell's glyph and the next
  // one's depend on it.
  window_.SetCellGlyph(bit + 2, CellGlyph(pattern, bit + 2));
  window_.SetCellGlyph(bit + 3, CellGlyph(pattern, bit + 3));
  // The pulse count follows the pattern.
  divisor_.BaudEditChange();
}

void PatternEditor::Bit0Click() { Toggle(0); }
void PatternEditor::Bit1Click() { Toggle(1); }
void PatternEditor::Bit2Click() { Toggle(2); }
void PatternEditor::Bit3Click() { Toggle(3); }
void PatternEditor::Bit4Click() { Toggle(4); }
void PatternEditor::Bit5Click() { Toggle(5); }
void PatternEditor::Bit6Click() { Toggle(6); }
void PatternEditor::Bit7Click() { Toggle(7); }

}  // namespace talmir::settings
