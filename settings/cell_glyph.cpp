#include "settings/pattern_editor.h"

namespace talmir::settings {

namespace {

// The line's level during cell `cell`: the start bit is low, data cells carry
// their bit, and the stop bit and the idle line around the frame are high.
int Level(std::uint8_t pattern, int cell) {
  if (cell == 1) return 0;
  if (cell >= 2 && cell <= 9) return (pattern >> (cell - 2)) & 1;
  return 1;
}

}  // namespace

int CellGlyph(std::uint8_t pattern, int cell) {
  return 2 * Level(pattern, cell - 1) + Level(pattern, cell);
}

}  // namespace talmir::settings
