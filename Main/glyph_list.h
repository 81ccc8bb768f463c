#pragma once
// The four waveform glyphs of a bit cell, 16 x 16 pixels, black line pixels
// on a transparent ground: 0 low, 1 rising edge, 2 falling edge, 3 high.

#include <QPixmap>
#include <array>

class GlyphList {
 public:
  static constexpr int count = 4;
  static constexpr int size = 16;

  // Loads the glyphs from the program's resources.
  GlyphList();

  const QPixmap& glyph(int index) const { return glyphs_.at(static_cast<std::size_t>(index)); }

 private:
  std::array<QPixmap, count> glyphs_;
};
