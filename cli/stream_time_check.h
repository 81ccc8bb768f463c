#pragma once
// A timed stream that ends before its first frame is through would send
// nothing: its --seconds is checked against one frame at the rate it runs at.

#include <string>

#include "cli/options.h"

namespace talmir::cli {

// "--seconds 0.00008 is shorter than one frame at divisor 1 (0.087 ms)" for
// a stream too short for one frame at the command's divisor or own rate;
// empty for one that is long enough, and for a command that is not timed.
std::string StreamTimeRefusal(const SendCommand& command);

}  // namespace talmir::cli
