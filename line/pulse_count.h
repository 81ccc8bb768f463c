#pragma once
// The pulses a frame puts on the line: what the read-out's frequency and the
// solver's wave count, and how many of them a second a line carries.

#include <cstdint>

#include "platform/rate_model.h"

namespace talmir::line {

// Falling edges on the line in one frame of `pattern`: 1..5.
int PulseCount(std::uint8_t pattern);

// Low pulses a second, `pulseCount` a frame, with frames back to back at
// `baud` on a chip that makes `made`: a frame is nine bit-times and the stop
// bit, which some chips hold longer (platform::stopBitTimes).
double PulseFrequency(const platform::MadeRate& made, double baud, int pulseCount);

}  // namespace talmir::line
