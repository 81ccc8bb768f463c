#include "solver/target_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "solver/frequency_solver.h"

namespace talmir::solver {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether `text` ends with `unit`, which is then cut off with the spaces
// before it.
bool CutUnit(std::string_view& text, std::string_view unit) {
  if (!text.ends_with(unit)) return false;
  text.remove_suffix(unit.size());
  text = Trimmed(text);
  return true;
}

}  // namespace

std::optional<double> ReadDecimal(std::string_view text) {
  std::string plain(text);
  int separators = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (c == '.' || c == ',') {
      if (++separators > 1 || i == 0 || i + 1 == plain.size()) return std::nullopt;
      plain[i] = '.';
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  if (plain.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<double> ReadFrequency(std::string_view text) {
  text = Trimmed(text);
  if (!CutUnit(text, "Hz")) CutUnit(text, "hz");
  double scale = 1;
  if (CutUnit(text, "k") || CutUnit(text, "K")) {
    scale = 1e3;
  } else if (CutUnit(text, "M")) {
    scale = 1e6;
  }
  const std::optional<double> value = ReadDecimal(text);
  if (!value || !(*value * scale > 0) || *value * scale > kMaxFrequency) return std::nullopt;
  return *value * scale;
}

std::optional<double> ReadDuty(std::string_view text) {
  text = Trimmed(text);
  CutUnit(text, "%");
  const std::optional<double> percent = ReadDecimal(text);
  if (!percent || !(*percent > 0) || !(*percent < 100)) return std::nullopt;
  return *percent / 100;
}

std::optional<double> ReadTolerance(std::string_view text) {
  text = Trimmed(text);
  double scale = 1e-2;
  if (CutUnit(text, "ppm")) {
    scale = 1e-6;
  } else {
    CutUnit(text, "%");
  }
  const std::optional<double> value = ReadDecimal(text);
  if (!value || !(*value * scale > 0) || *value * scale > kMaxTolerance) return std::nullopt;
  return *value * scale;
}

std::string FixedText(double value, int decimals, std::string_view separator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, separator);
  return text;
}

std::string PpmText(double ppm, std::string_view separator) {
  // No "-0.0" for an error that rounds to nothing.
  const double tenths = std::round(ppm * 10) / 10;
  std::string text = FixedText(tenths == 0 ? 0 : tenths, 1, separator);
  return tenths > 0 ? "+" + text : text;
}

}  // namespace talmir::solver
