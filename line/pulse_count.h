#pragma once
// The pulses a frame puts on the line: what the read-out's frequency and the
// solver's wave count.

#include <cstdint>

namespace talmir::line {

// Falling edges on the line in one frame of `pattern`: 1..5.
int PulseCount(std::uint8_t pattern);

}  // namespace talmir::line
