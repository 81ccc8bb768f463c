#pragma once
// The solver's answer worked out the long way, for its tests: every divisor
// (and every rate of the chip's own asked for, in a span) with every
// pattern, the line traced cell by cell (the stop cell as long as the chip
// holds it). Shares no code with the solver
// beyond the rate models it weighs.

#include <cstdint>
#include <optional>
#include <cstddef>
#include <vector>

#include "platform/device_identity.h"
#include "platform/rate_model.h"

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

// The settings within the tolerance in the solver's order, for each line's
// rate and pulse count the pattern of each kind nearest the duty, and the
// nearest of all.
struct Ranked {
  std::vector<Tried> within;
  std::optional<Tried> nearest;
};

// Every rate the line of a device carries on either path, found once by
// asking its model about every divisor and every integer rate up to
// kEveryRateTop: at each divisor the port takes, and each rate of the chip's
// own (an integer the standard path does not ask for, which the port takes)
// once, asked for by the request nearest to it. Ranked as SearchEverything
// weighs a setting: every line's frequency, the stop cell as long as the
// chip holds it, the chip's kind further off.
class EveryRate {
 public:
  static constexpr std::uint32_t kEveryRateTop = 13'000'000;

  explicit EveryRate(const platform::DeviceIdentity& device);

  Ranked Rank(const Search& search) const;
  // The rates of the chip's own found.
  std::size_t ownRates() const;

 private:
  // What Rank weighs of a line.
  struct Line {
    double baud = 0;  // on the line
    double stop = 1;  // the stop cell in bit-times, as the chip holds it
    double otherBaud = 0;  // what the chip's other kind makes, if it is of two
    double otherStop = 1;
    double nominal = 0;
    std::uint32_t divisor = 0;
    std::uint32_t ownRate = 0;
  };
  static Line LineOf(double baud, double nominal, std::uint32_t divisor, std::uint32_t ownRate,
                     const platform::MadeRate& made);
  // The frequency at one pulse a frame, by which lines_ is in order.
  static double PerPulse(const Line& line) { return line.baud / (9 + line.stop); }
  std::vector<Line> lines_;  // by PerPulse
};

}  // namespace talmir::solvertest
