#pragma once
// The solver's answer worked out the long way, for its tests: every divisor
// (and every rate of the chip's own asked for, in a span) with every
// pattern, the line traced cell by cell (the stop cell as long as the chip
// holds it). Shares no code with the solver
// beyond the rate models it weighs.

#include <cstdint>
#include <optional>
#include <cstddef>

#include "platform/device_identity.h"

namespace talmir::solvertest {

struct Tried {
  std::uint32_t divisor = 0;  // 0: a rate of the chip's own
  std::uint32_t ownRate = 0;
  std::uint8_t pattern = 0;
  bool clean = false;
  double frequency = 0;  // the line's pulses a second
  double errorPpm = 0;
  double rankPpm = 0;  // the error of the chip's kind further off (CH340/CH341: both kinds)
  double dutyError = 0;
  double nominalBaud = 0;
};

struct Search {
  double frequency = 0;
  double duty = 0.5;
  double tolerance = 0.01;
  // The chip's own rates asked for, every integer from first to last; none
  // when last is 0.
  std::uint32_t ownFirst = 0, ownLast = 0;
};

struct Outcome {
  // The first by the solver's order among those within the tolerance, and
  // the first of the clean ones.
  std::optional<Tried> best, bestClean;
  std::optional<Tried> nearest;  // the one of least |error|
  // How many within the tolerance, each rate and pulse count once for each
  // kind (clean, uneven) that has a pattern of it.
  std::size_t within = 0;
};

// Every setting the port takes, weighed against the target.
Outcome SearchEverything(const platform::DeviceIdentity& device, const Search& search);

}  // namespace talmir::solvertest
