// The four stored bit-cell glyphs, read as the window reads them: 16 x 16
// plain PBM, 1 a black line pixel.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include "tests/support/case_name.h"

namespace {

using talmir::testsupport::PrintTo;

constexpr int kSize = 16;
using Bitmap = std::array<std::array<int, kSize>, kSize>;  // [row][column]

int& At(Bitmap& b, int row, int column) {
  return b.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}
int At(const Bitmap& b, int row, int column) {
  return b.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

// The next token of a plain PBM, skipping blanks and comments; in the raster
// every 0 and 1 is a token of its own.
bool NextToken(std::istream& in, std::string& token, bool raster) {
  token.clear();
  char c = 0;
  while (in.get(c)) {
    if (c == '#') {
      std::string rest;
      std::getline(in, rest);
    } else if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      break;
    }
  }
  if (!in) return false;
  token += c;
  if (raster) return true;
  while (in.get(c) && std::isspace(static_cast<unsigned char>(c)) == 0) token += c;
  return true;
}

// The glyph file's pixels; fails the test when it is no 16 x 16 plain PBM.
Bitmap ReadGlyph(int glyph) {
  const std::string path = std::string(TALMIR_GLYPH_DIR) + "/glyph" + std::to_string(glyph) + ".pbm";
  std::ifstream in(path);
  Bitmap bitmap{};
  EXPECT_TRUE(in.is_open()) << path;
  std::string token;
  EXPECT_TRUE(NextToken(in, token, false) && token == "P1") << path << ": " << token;
  EXPECT_TRUE(NextToken(in, token, false) && token == "16") << path << " width " << token;
  EXPECT_TRUE(NextToken(in, token, false) && token == "16") << path << " height " << token;
  for (auto& row : bitmap) {
    for (int& pixel : row) {
      const bool read = NextToken(in, token, true);
      EXPECT_TRUE(read && (token == "0" || token == "1")) << path << ": pixel " << token;
      pixel = token == "1" ? 1 : 0;
    }
  }
  EXPECT_FALSE(NextToken(in, token, false)) << path << ": more than 256 pixels";
  return bitmap;
}

// A glyph described run by run.
struct Drawing {
  Bitmap pixels{};
  Drawing& row(int r, int from, int to, int stride) {
    for (int c = from; c <= to; c += stride) At(pixels, r, c) = 1;
    return *this;
  }
  Drawing& column(int c, int from, int to, int stride) {
    for (int r = from; r <= to; r += stride) At(pixels, r, c) = 1;
    return *this;
  }
};

struct GlyphCase {
  const char* name;
  int glyph;
  Bitmap pixels;
  int linePixels;
};

Bitmap Low() {  // glyph 0: low line, no edge
  return Drawing().row(13, 0, 15, 1).row(14, 0, 15, 1).row(0, 0, 14, 2).column(0, 0, 12, 2).pixels;
}
Bitmap Rising() {  // glyph 1
  return Drawing().row(0, 0, 15, 1).row(1, 0, 15, 1).column(0, 0, 14, 1).column(1, 0, 14, 1)
      .row(14, 3, 15, 2).pixels;
}
Bitmap Falling() {  // glyph 2
  return Drawing().row(13, 0, 15, 1).row(14, 0, 15, 1).column(0, 0, 14, 1).column(1, 0, 14, 1)
      .row(0, 3, 15, 2).pixels;
}
Bitmap High() {  // glyph 3: high line, no edge
  return Drawing().row(0, 0, 15, 1).row(1, 0, 15, 1).row(14, 0, 14, 2).column(0, 2, 14, 2).pixels;
}

class GlyphFile : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphFile, HoldsExactlyTheLinePixels) {
  const GlyphCase& c = GetParam();
  const Bitmap stored = ReadGlyph(c.glyph);
  int count = 0;
  for (int r = 0; r < kSize; ++r) {
    for (int col = 0; col < kSize; ++col) {
      count += At(stored, r, col);
      EXPECT_EQ(At(stored, r, col), At(c.pixels, r, col)) << "row " << r << ", column " << col;
    }
  }
  EXPECT_EQ(count, c.linePixels);
  for (int col = 0; col < kSize; ++col) EXPECT_EQ(At(stored, 15, col), 0) << "row 15 column " << col;
}

INSTANTIATE_TEST_SUITE_P(Glyphs, GlyphFile,
                         testing::Values(GlyphCase{"LowLine0", 0, Low(), 46},
                                         GlyphCase{"RisingEdge1", 1, Rising(), 65},
                                         GlyphCase{"FallingEdge2", 2, Falling(), 65},
                                         GlyphCase{"HighLine3", 3, High(), 46}),
                         talmir::testsupport::CaseName());

// Side by side the glyphs must make one line: the level a cell ends at (its
// last column) is the level the next glyph starts from.
TEST(GlyphFiles, NeighboursJoinIntoOneLine) {
  std::array<Bitmap, 4> glyphs{};
  for (int g = 0; g < 4; ++g) glyphs.at(static_cast<std::size_t>(g)) = ReadGlyph(g);
  for (int g = 0; g < 4; ++g) {
    const int level = g & 1;  // this cell's level
    const Bitmap& b = glyphs.at(static_cast<std::size_t>(g));
    const int lineRow = level == 1 ? 0 : 13;
    EXPECT_EQ(At(b, lineRow, 15) + At(b, lineRow + 1, 15), 2) << "glyph " << g;
    for (int next = 0; next < 4; ++next) {
      if ((next >> 1) != level) continue;  // only glyphs that start where this one ends
      const Bitmap& n = glyphs.at(static_cast<std::size_t>(next));
      EXPECT_EQ(At(n, lineRow, 0) + At(n, lineRow + 1, 0), 2) << "glyph " << next << " after " << g;
    }
  }
}

}  // namespace
