#pragma once
// The timing read-out's text: the pulse frequency and the frame period that
// a divisor, or a rate of the chip's own, and a pulse count give.

#include <cstdint>
#include <string>
#include <string_view>

#include "line/readout_units.h"

namespace talmir::line {

// "57600,000 Гц / 0,087 мс": the exact frequency and period rounded at the
// third decimal, halves up, with `separator` as the decimal separator and
// `units` after each number. `divisor` 1..65535, `pulseCount` 1..5.
std::string ReadoutText(int divisor, int pulseCount, std::string_view separator,
                        const ReadoutUnits& units = {});
// The same for a line of `rate` baud (1..), a rate of the chip's own: the
// frequency rate / 10 x pulses Hz and the period 10 / rate s.
std::string ReadoutTextAtRate(std::uint32_t rate, int pulseCount, std::string_view separator,
                              const ReadoutUnits& units = {});

}  // namespace talmir::line
