#pragma once
// The options of a break (--break, with --series a train of them, --gap
// between them): a time the line is held low, read into the send command.

#include <chrono>
#include <string>
#include <string_view>

#include "cli/values.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace talmir::cli {

// The longest break or gap the command line takes.
inline constexpr std::chrono::hours kLongestBreak{1};

// A time above 0 and at most kLongestBreak: a decimal number with '.' or ','
// as its separator and a unit, us, ms or s; a bare number is milliseconds
// ("5", "2,5ms", "800us", "1.5s").
Read<std::chrono::nanoseconds> ReadBreakTime(std::string_view text);

struct BreakTexts {
  std::string length, gap;

  // Adds --break to the send command's modes, and --gap, which needs it
  // and --series. Returns --break.
  CLI::Option* Add(CLI::App& modes, CLI::App& send, CLI::Option* series);
  // The times of texts the options' checks have passed; the gap is the
  // break's own length unless given.
  std::chrono::nanoseconds Length() const;
  std::chrono::nanoseconds Gap() const;
};

}  // namespace talmir::cli
