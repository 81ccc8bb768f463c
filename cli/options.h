#pragma once
// The command line of talmir-cli: its four commands and their options, read
// in full before anything else happens, so that a mistake in it touches no
// port.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "generator/gen_state.h"
#include "platform/port_rate.h"
#include "solver/frequency_solver.h"

namespace talmir::cli {

// Exit statuses.
inline constexpr int kExitSent = 0;
inline constexpr int kExitPortRefused = 1;  // the port would not open or take the rate
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPortStopped = 3;  // the port stopped taking output
inline constexpr int kExitSignalBase = 128;  // + the signal that ended the run
// Standard output would not take what a command wrote: the system refused,
// as for a port.
inline constexpr int kExitOutputFailed = kExitPortRefused;

struct ListCommand {};

struct SendCommand {
  enum class Mode { Single, Series, Stream };

  std::string port;
  // As the window starts: divisor 1, pattern 0x55, DTR and RTS dropped.
  // The rate may be one of the port's chip's own in place of a divisor
  // (--baud past what a divisor gives); the port takes or refuses it.
  platform::PortRate rate;
  std::uint8_t pattern = generator::kDefaultPattern;
  bool dtr = false;
  bool rts = false;
  Mode mode = Mode::Single;
  int series = 0;                                // frames, for Mode::Series
  std::optional<std::chrono::nanoseconds> time;  // how long a stream runs; until a signal without
  bool quiet = false;                            // no progress line
  // A frequency asked for in place of the divisor and pattern: the solver
  // picks them for the port.
  std::optional<solver::Target> target;
  // Breaks in place of frames: one, or with Mode::Series `series` of them
  // with `gap` of idle line between.
  std::optional<std::chrono::nanoseconds> breakLength;
  std::chrono::nanoseconds gap{};
};

struct ReadoutCommand {
  int divisor = 1;
  std::uint8_t pattern = generator::kDefaultPattern;
  bool cLocale = false;  // '.' whatever the locale says
};

// The settings that make a frequency, for a port, a chip or a line of
// 115200 / divisor exactly.
struct SolveCommand {
  solver::Target target;
  std::string port;  // empty unless -p
  std::string chip;  // empty unless --chip
};

using Command = std::variant<ListCommand, SendCommand, ReadoutCommand, SolveCommand>;

struct Parsed {
  std::optional<Command> command;  // nothing when the parser has answered itself
  int exitCode = kExitSent;        // the status to end with when it has
};

// Reads the arguments. --help and --version go to `out` (exit 0); a mistake
// goes to `err` as one line naming the argument (exit 2).
Parsed ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace talmir::cli
