#pragma once
// The ten cells of the pattern row, recorded.

#include <array>
#include <string>
#include <vector>

#include "settings/pattern_editor.h"

namespace talmir::settings::test {

// The ten cells: the glyph each shows (-1 before the first) and every redraw.
class FakeCells final : public PatternWindow {
 public:
  void SetCellGlyph(int cell, int glyph) override {
    glyphs.at(static_cast<std::size_t>(cell - 1)) = glyph;
    redrawn.push_back(cell);
  }

  std::array<int, kCellCount> glyphs{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<int> redrawn;
};

}  // namespace talmir::settings::test
