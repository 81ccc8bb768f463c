// The timing read-out, computed exactly in integers: the frame period is
// divisor x 25/288 ms and the pulse frequency 11520 x pulses / divisor Hz,
// both rounded at the third decimal with halves rounding up. Floating point
// would turn some of the exact halves (divisor 18, divisor 4096) into values
// just below them.

#include <cstdint>
#include <string>

#include "line/readout.h"

namespace talmir::line {

namespace {

// Thousandths of a millisecond: (25000 d / 288 + 1/2) rounded down.
std::int64_t PeriodThousandths(std::int64_t divisor) { return (3125 * divisor + 18) / 36; }

// Thousandths of a hertz: (11520000 p / d + 1/2) rounded down.
std::int64_t FrequencyThousandths(std::int64_t divisor, std::int64_t pulses) {
  return (23040000 * pulses + divisor) / (2 * divisor);
}

std::string Fixed3(std::int64_t thousandths, std::string_view separator) {
  std::string fraction = std::to_string(thousandths % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  std::string text = std::to_string(thousandths / 1000);
  text += separator;
  text += fraction;
  return text;
}

}  // namespace

std::string ReadoutText(int divisor, int pulseCount, std::string_view separator,
                        const ReadoutUnits& units) {
  std::string text = Fixed3(FrequencyThousandths(divisor, pulseCount), separator);
  text += units.hertz;
  text += Fixed3(PeriodThousandths(divisor), separator);
  text += units.milliseconds;
  return text;
}

std::string ReadoutTextAtRate(std::uint32_t rate, int pulseCount, std::string_view separator,
                              const ReadoutUnits& units) {
  // rate / 10 x pulses Hz is rate x pulses x 100 thousandths exactly; the
  // period, 10 / rate s, in thousandths of a millisecond, halves up.
  const std::int64_t r = rate;
  std::string text = Fixed3(r * pulseCount * 100, separator);
  text += units.hertz;
  text += Fixed3((20'000'000 + r) / (2 * r), separator);
  text += units.milliseconds;
  return text;
}

}  // namespace talmir::line
