#pragma once
// From the frequency the user asks for to the settings that make it: the
// divisors of the standard path (115200 / divisor) and, where the chip's
// model knows them, the rates of a USB adapter's own, each with every data
// pattern, weighed by the frequency the line really carries. Only those
// near the rates the target needs are weighed: the divisors around each
// ideal one, and the chip's own rates from the steps of its divisors
// (LineRates::steps), so a search costs alike at any target.
//
// The frequency is the read-out's: low pulses a second with frames back to
// back, the line's rate / 10 x the pattern's pulse count; on the standard
// path of a line that carries 115200 / divisor exactly it is the read-out's
// 11520 x pulses / divisor itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "solver/line_rates.h"
#include "solver/wave_shape.h"

namespace talmir::solver {

inline constexpr double kDefaultTolerance = 0.01;  // 1 %
inline constexpr double kMaxTolerance = 0.10;
inline constexpr std::size_t kDefaultCount = 10;

struct Target {
  double frequency = 0;            // Hz, above 0
  std::optional<double> duty;      // the share of each period low, 0..1; none: 0.5 is preferred
  double tolerance = kDefaultTolerance;  // relative, above 0 and at most kMaxTolerance

  double wantedDuty() const { return duty.value_or(0.5); }
};

// What the solver may set.
struct Paths {
  bool divisors = true;  // 115200 / divisor
  bool ownRates = true;  // a rate of the chip's own (platform/own_rate.h)
};

struct Setting {
  std::uint32_t divisor = 0;  // the standard path: 115200 / divisor; 0 for a rate of the chip's own
  std::uint32_t ownRate = 0;  // the rate to ask the port for; 0 on the standard path
  std::uint8_t pattern = 0;

  bool needsOwnRate() const { return ownRate != 0; }
  // The rate the program asks for: 115200 / divisor, or the own rate.
  double nominalBaud() const;

  friend bool operator==(const Setting&, const Setting&) = default;
};

struct Candidate {
  Setting setting;
  WaveShape shape;
  double readout = 0;     // the frequency at the nominal rate: on the standard path, the read-out's
  double lineBaud = 0;    // what the line carries; the nominal rate where the device does not tell
  bool lineKnown = false;  // the device tells what it makes
  // The chip takes the rate, but how it makes it is published nowhere:
  // lineBaud is the rate it is handed (lineKnown is false).
  bool nominal = false;
  double frequency = 0;   // the line's pulse frequency, Hz
  double errorPpm = 0;    // (frequency - target) / target, in millionths
  double dutyError = 0;   // |duty - the duty wanted|
  // On a chip of two kinds that sysfs does not tell apart (CH340/CH341 with
  // and without the limited prescaler; the figures above are the limited
  // kind's): what the other kind's line carries, 0 where both make lineBaud.
  double otherLineBaud = 0;
  double otherFrequency = 0;
  double otherErrorPpm = 0;
  // Whether the other kind too comes within the tolerance: only then do the
  // figures above hold whichever kind the device is.
  bool otherWithin = true;

  // The error of the kind further off, by which candidates rank.
  double worstErrorPpm() const;
};

struct Solution {
  // Those within the tolerance, best first: clean before uneven, then by
  // |error| (of the kind further off, on a chip of two kinds), then by how
  // far the duty is off, then the slower line.
  std::vector<Candidate> candidates;
  // The nearest of all the line makes, within the tolerance or not; none
  // when it makes nothing (every rate refused).
  std::optional<Candidate> nearest;
};

// Whether `a` ranks before `b` (the order of Solution::candidates).
bool RanksBefore(const Candidate& a, const Candidate& b);

// At most `count` candidates. A setting the port would refuse (the device
// cannot come within 5 % of the rate) is none. For each rate and pulse count
// only the pattern of each kind (clean, uneven) nearest the duty is kept.
Solution Solve(const Target& target, const LineRates& line, Paths paths = {},
               std::size_t count = kDefaultCount);

}  // namespace talmir::solver
