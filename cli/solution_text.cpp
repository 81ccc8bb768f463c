#include "cli/solution_text.h"

#include <cmath>
#include <cstdio>

#include "solver/readout_frequency.h"
#include "solver/target_text.h"

namespace talmir::cli {
namespace {

// The shortest text that gives the number back: "38000", "77.5", "0.002".
std::string Shortest(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string PatternText(std::uint8_t pattern) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", pattern);
  return text;
}

// A whole number as it is, else to one decimal: "10", "15", "33.3".
std::string WholeOrTenths(double value) {
  const double whole = std::round(value);
  return std::fabs(value - whole) < 1e-9 ? std::to_string(static_cast<long>(whole)) : solver::FixedText(value, 1);
}

// The period in bit-times: 2, 5 or 10, longer where the chip holds the stop bit.
std::string WaveText(const solver::WaveShape& shape) {
  return shape.clean() ? "clean, " + WholeOrTenths(shape.periodBitTimes()) + " bits" : "uneven";
}

std::string DutyText(const solver::WaveShape& shape) { return WholeOrTenths(shape.duty() * 100); }

// What a row's figures leave out: that the chip's rate is only nominal, or
// what the other kind of the chip makes where it misses the tolerance.
std::string KindsText(const solver::Candidate& c) {
  std::string text;
  if (c.nominal) text = "nominal: the device does not tell what it makes";
  if (c.otherLineBaud != 0 && !c.otherWithin) {
    text = "a chip without the limited prescaler: " + solver::FixedText(c.otherFrequency, 3) + " Hz, " +
           solver::PpmText(c.otherErrorPpm) + " ppm";
  }
  return text;
}

std::string Padded(std::string text, std::size_t width, bool right) {
  if (text.size() < width) text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

}  // namespace

std::string TargetText(const solver::Target& target) {
  return Shortest(target.frequency) + " Hz, duty " + Shortest(target.wantedDuty() * 100) + " %, within " +
         Shortest(target.tolerance * 100) + " %";
}

std::string SettingText(const solver::Setting& setting) {
  if (setting.needsOwnRate()) return std::to_string(setting.ownRate) + " baud (own)";
  std::string rate = solver::FixedText(setting.nominalBaud(), 3);
  if (rate.ends_with(".000")) rate.resize(rate.size() - 4);
  return "divisor " + std::to_string(setting.divisor) + " (" + rate + " baud)";
}

std::string CandidateText(const solver::Candidate& c) {
  const std::string kinds = KindsText(c);
  return SettingText(c.setting) + ", pattern " + PatternText(c.setting.pattern) + ": " +
         solver::LineFrequencyText(c) + " Hz, " + solver::PpmText(c.errorPpm) + " ppm, " + WaveText(c.shape) +
         ", duty " + DutyText(c.shape) + " %" + (kinds.empty() ? "" : "; " + kinds);
}

std::string CandidateTable(const solver::Solution& solution) {
  const auto row = [](const std::string& setting, const std::string& pattern, const std::string& readout,
                      const std::string& line, const std::string& error, const std::string& wave,
                      const std::string& duty) {
    return Padded(setting, 28, false) + "  " + Padded(pattern, 7, false) + "  " + Padded(readout, 13, true) +
           "  " + Padded(line, 13, true) + "  " + Padded(error, 10, true) + "  " + Padded(wave, 14, false) + "  " +
           Padded(duty, 6, true);
  };
  std::string table = row("rate", "pattern", "read-out Hz", "line Hz", "error ppm", "wave", "duty %") + "\n";
  for (const solver::Candidate& c : solution.candidates) {
    // The read-out shows the standard path alone.
    const std::string readout = c.setting.needsOwnRate() ? "-" : solver::ReadoutFrequencyText(c);
    const std::string kinds = KindsText(c);
    table += row(SettingText(c.setting), PatternText(c.setting.pattern), readout, solver::LineFrequencyText(c),
                 solver::PpmText(c.errorPpm), WaveText(c.shape), DutyText(c.shape)) +
             (kinds.empty() ? "" : "  " + kinds) + "\n";
  }
  return table;
}

}  // namespace talmir::cli
