#include "solver/frequency_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "line/line_note.h"

namespace talmir::solver {
namespace {

using platform::kDivisorBase;
using platform::kDivisorMax;

// Errors closer than this count as equal: what floating point makes of two
// ways to the same quotient.
constexpr double kSamePpm = 1e-6;
// A device makes a rate it does not refuse within 5 % of the one asked for
// (platform::withinReach); a little more for the rounding of the bounds.
constexpr double kReach = 1.06;
// The frames per second at divisor 1.
constexpr double kFramesAtDivisor1 = kDivisorBase / 10.0;
// NoteOfLine speaks of a selected port; the solver's line stands for one.
constexpr const char* kLine = "line";

// The pattern of each kind nearest the duty, for each pulse count.
struct Shapes {
  std::array<std::optional<WaveShape>, 6> clean, uneven;
};

bool NearerDuty(const WaveShape& a, const WaveShape& b, double duty) {
  const double da = std::fabs(a.duty() - duty), db = std::fabs(b.duty() - duty);
  if (da != db) return da < db;
  return a.pattern < b.pattern;
}

// With the stop bit `stopBits` bit-times long (the chip's least stop time).
Shapes ShapesFor(double duty, double stopBits = 1) {
  Shapes shapes;
  for (const WaveShape& each : AllShapes()) {
    const WaveShape shape = stopBits > 1 ? WithStopBits(each, stopBits) : each;
    const auto pulses = static_cast<std::size_t>(shape.pulses);
    std::optional<WaveShape>& best = shape.clean() ? shapes.clean[pulses] : shapes.uneven[pulses];
    if (!best || NearerDuty(shape, *best, duty)) best = shape;
  }
  return shapes;
}

// The rates the line makes, weighed with every kept pattern.
class Weighing {
 public:
  Weighing(const Target& target, const LineRates& line, Shapes shapes)
      : target_(target), line_(line), shapes_(std::move(shapes)) {}

  // A rate the port takes: `lineBaud` on the line, `nominal` asked for.
  void Add(Setting setting, double nominal, double lineBaud, bool lineKnown, bool exact) {
    // What the chip's model says beside the line's rate: whether the rate is
    // only nominal, what the other kind of the chip makes, how long it holds
    // the stop bit.
    const platform::MadeRate made = exact ? platform::MadeRate{} : MadeAt(setting);
    const double stopBits = platform::stopBitTimes(made, lineBaud);
    const Shapes held = stopBits > 1 ? ShapesFor(target_.wantedDuty(), stopBits) : Shapes{};
    const Shapes& shapes = stopBits > 1 ? held : shapes_;
    for (int pulses = 1; pulses <= 5; ++pulses) {
      const auto k = static_cast<std::size_t>(pulses);
      for (const auto* shape : {&shapes.clean[k], &shapes.uneven[k]}) {
        if (!*shape) continue;
        Candidate c;
        c.setting = setting;
        c.setting.pattern = (*shape)->pattern;
        c.shape = **shape;
        c.readout = nominal / 10 * pulses;
        if (setting.divisor != 0) c.readout = kFramesAtDivisor1 * pulses / setting.divisor;
        c.lineBaud = lineBaud;
        c.nominal = made.nominal;
        c.lineKnown = lineKnown && !made.nominal;
        c.frequency = exact ? c.readout : lineBaud / c.shape.frameBits() * pulses;
        c.errorPpm = ErrorPpm(c.frequency);
        c.dutyError = std::fabs(c.shape.duty() - target_.wantedDuty());
        if (made.otherBaud != 0) {
          c.otherLineBaud = made.otherBaud;
          c.otherFrequency = made.otherBaud / (9 + platform::stopBitTimes(made, made.otherBaud)) * pulses;
          c.otherErrorPpm = ErrorPpm(c.otherFrequency);
          c.otherWithin = Within(c.otherErrorPpm);
        }
        Keep(c);
      }
    }
  }

  bool AnyWithin() const { return !within_.empty(); }

  Solution Result(std::size_t count) {
    std::sort(within_.begin(), within_.end(), RanksBefore);
    if (within_.size() > count) within_.resize(count);
    return {std::move(within_), nearest_};
  }

 private:
  // What the device makes at the setting, asked once more: the walkers
  // hand on the line's rate alone.
  platform::MadeRate MadeAt(const Setting& setting) const {
    return setting.divisor != 0 ? line_.atDivisor(setting.divisor).made : line_.atOwnRate(setting.ownRate);
  }
  double ErrorPpm(double frequency) const { return (frequency - target_.frequency) / target_.frequency * 1e6; }
  bool Within(double errorPpm) const { return std::fabs(errorPpm) <= target_.tolerance * 1e6 + kSamePpm; }

  void Keep(const Candidate& c) {
    if (!nearest_ || Nearer(c, *nearest_)) nearest_ = c;
    if (Within(c.errorPpm)) within_.push_back(c);
  }
  static bool Nearer(const Candidate& a, const Candidate& b) {
    const double ea = std::fabs(a.worstErrorPpm()), eb = std::fabs(b.worstErrorPpm());
    if (std::fabs(ea - eb) > kSamePpm) return ea < eb;
    return RanksBefore(a, b);
  }

  const Target& target_;
  const LineRates& line_;
  const Shapes shapes_;
  std::vector<Candidate> within_;
  std::optional<Candidate> nearest_;
};

// The integers from `low` to `high` within [`first`, `last`], as a range
// of a rate's divisor or of the rates themselves.
struct Span {
  std::uint64_t low = 1, high = 0;
};
Span Clamp(double low, double high, std::uint64_t first, std::uint64_t last) {
  Span span;
  if (!(high >= static_cast<double>(first)) || !(low <= static_cast<double>(last))) return span;
  span.low = std::max<std::uint64_t>(first, static_cast<std::uint64_t>(std::max(std::floor(low), 0.0)));
  span.high = std::min<std::uint64_t>(last, static_cast<std::uint64_t>(std::ceil(high)));
  return span;
}

void AddDivisor(Weighing& weighing, const LineRates& line, std::uint32_t divisor) {
  const line::LineNote note = line::NoteOfLine(kLine, line.atDivisor(divisor), static_cast<int>(divisor), 1);
  const double nominal = static_cast<double>(kDivisorBase) / divisor;
  Setting setting;
  setting.divisor = divisor;
  switch (note.kind) {
    case line::LineNote::Kind::None:
    case line::LineNote::Kind::Refused: return;
    case line::LineNote::Kind::Unknown: weighing.Add(setting, nominal, nominal, false, true); return;
    case line::LineNote::Kind::Made: weighing.Add(setting, nominal, note.baud, true, note.exact); return;
  }
}

// The divisors whose read-out lies within reach of the target at some
// pulse count.
void AddDivisors(Weighing& weighing, const LineRates& line, const Target& target) {
  std::vector<bool> seen(kDivisorMax + 1, false);
  const auto add = [&](std::uint64_t divisor) {
    if (seen[divisor]) return;
    seen[divisor] = true;
    AddDivisor(weighing, line, static_cast<std::uint32_t>(divisor));
  };
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double ideal = kFramesAtDivisor1 * pulses / target.frequency;
    const Span span = Clamp(ideal / (1 + target.tolerance) / kReach, ideal * kReach / (1 - target.tolerance), 1,
                            kDivisorMax);
    for (std::uint64_t d = span.low; d <= span.high; ++d) add(d);
  }
}

// Every divisor: for the nearest, when none near the target is within the
// tolerance (the device may refuse them all).
void AddEveryDivisor(Weighing& weighing, const LineRates& line) {
  for (std::uint32_t d = 1; d <= kDivisorMax; ++d) AddDivisor(weighing, line, d);
}

// The rates of the chip's own, each asked for by the integer nearest to it.
class OwnRates {
 public:
  explicit OwnRates(const LineRates& line) : line_(line) {}

  // Whether the port takes `rate`; if so it is kept.
  bool Ask(std::uint64_t rate) {
    const platform::MadeRate made = line_.atOwnRate(static_cast<std::uint32_t>(rate));
    if (made.kind != platform::MadeRate::Kind::Made || !platform::withinReach(made, static_cast<double>(rate)))
      return false;
    auto [it, fresh] = asked_.try_emplace(made.baud, static_cast<std::uint32_t>(rate));
    if (!fresh && std::fabs(made.baud - static_cast<double>(rate)) < std::fabs(made.baud - it->second))
      it->second = static_cast<std::uint32_t>(rate);
    // A rate found from afar is asked for as the integer nearest to it too.
    const double nearest = std::round(made.baud);
    if (fresh && nearest != static_cast<double>(rate) && nearest <= UINT32_MAX &&
        line_.atOwnRate(static_cast<std::uint32_t>(nearest)).baud == made.baud)
      it->second = static_cast<std::uint32_t>(nearest);
    return true;
  }
  const std::unordered_map<double, std::uint32_t>& asked() const { return asked_; }

 private:
  const LineRates& line_;
  std::unordered_map<double, std::uint32_t> asked_;  // made rate -> the request nearest to it
};

// Whether the standard path asks the port for `rate` at some divisor.
bool StandardRate(std::uint64_t rate) {
  return rate <= kDivisorBase && kDivisorBase / (kDivisorBase / rate) == rate;
}

// The chip's own rates near those the target needs, every integer asked;
// and for each pulse count the nearest rates it takes above and below them,
// the nearest setting for a target past the chip's reach or in a gap
// between its rates. Those the standard path asks for are its.
void AddOwnRates(Weighing& weighing, const LineRates& line, const Target& target) {
  OwnRates rates(line);
  const auto ask = [&rates](std::uint64_t rate) { return !StandardRate(rate) && rates.Ask(rate); };
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double ideal = target.frequency * 10 / pulses;
    const double bottom = ideal / (1 + target.tolerance) / kReach;
    const double top = ideal * kReach / (1 - target.tolerance);
    const Span span = Clamp(bottom, top, 1, UINT32_MAX);
    for (std::uint64_t rate = span.low; rate <= span.high; ++rate) ask(rate);
    // A thousandth at a time: no chip's rates lie closer at its ends.
    for (double rate = std::min(top, static_cast<double>(UINT32_MAX)); rate >= 1; rate *= 0.999) {
      if (ask(static_cast<std::uint64_t>(rate))) break;
    }
    for (double rate = std::max(bottom, 1.0); rate <= UINT32_MAX; rate = std::max(rate * 1.001, rate + 1)) {
      if (ask(static_cast<std::uint64_t>(rate))) break;
    }
  }
  for (const auto& [baud, rate] : rates.asked()) {
    // The port sets only what it makes closely enough (serial::SetOwnRate).
    if (!platform::ownRateTaken(line.atOwnRate(rate), rate)) continue;
    Setting setting;
    setting.ownRate = rate;
    weighing.Add(setting, rate, baud, true, false);
  }
}

}  // namespace

double Setting::nominalBaud() const {
  return divisor != 0 ? static_cast<double>(kDivisorBase) / divisor : static_cast<double>(ownRate);
}

double Candidate::worstErrorPpm() const {
  return otherLineBaud != 0 && std::fabs(otherErrorPpm) > std::fabs(errorPpm) ? otherErrorPpm : errorPpm;
}

bool RanksBefore(const Candidate& a, const Candidate& b) {
  if (a.shape.clean() != b.shape.clean()) return a.shape.clean();
  const double ea = std::fabs(a.worstErrorPpm()), eb = std::fabs(b.worstErrorPpm());
  if (std::fabs(ea - eb) > kSamePpm) return ea < eb;
  if (a.dutyError != b.dutyError) return a.dutyError < b.dutyError;
  // The simplest: what the port takes today, then the slower line.
  if (a.setting.needsOwnRate() != b.setting.needsOwnRate()) return !a.setting.needsOwnRate();
  if (a.setting.nominalBaud() != b.setting.nominalBaud()) return a.setting.nominalBaud() < b.setting.nominalBaud();
  return a.setting.pattern < b.setting.pattern;
}

Solution Solve(const Target& target, const LineRates& line, Paths paths, std::size_t count) {
  Weighing weighing(target, line, ShapesFor(target.wantedDuty()));
  if (paths.divisors) AddDivisors(weighing, line, target);
  if (paths.ownRates) AddOwnRates(weighing, line, target);
  if (paths.divisors && !weighing.AnyWithin()) AddEveryDivisor(weighing, line);
  return weighing.Result(count);
}

}  // namespace talmir::solver
