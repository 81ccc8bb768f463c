#include "solver/frequency_solver.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

#include "line/line_note.h"
#include "line/pulse_count.h"
#include "platform/line_rate.h"
#include "platform/own_rate.h"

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
  Weighing(const Target& target, Shapes shapes)
      : target_(target), shapes_(std::move(shapes)), held_(ShapesFor(target.wantedDuty(), 2)) {}

  double ErrorPpm(double frequency) const { return (frequency - target_.frequency) / target_.frequency * 1e6; }
  // What the ranking weighs a line's rows by: the worse of the two kinds'
  // |error| where the chip is of two (Candidate::worstErrorPpm).
  double DistancePpm(const platform::MadeRate& made, double baud, int pulses) const {
    const double own = std::fabs(ErrorPpm(line::PulseFrequency(made, baud, pulses)));
    if (made.otherBaud == 0) return own;
    return std::max(own, std::fabs(ErrorPpm(line::PulseFrequency(made, made.otherBaud, pulses))));
  }
  // Whether the line has a clean row and an uneven one at `pulses`: a stop
  // bit held longer leaves only one pulse a frame clean.
  std::array<bool, 2> KindsAt(const platform::MadeRate& made, double baud, int pulses) const {
    const Shapes& shapes = platform::stopBitTimes(made, baud) > 1 ? held_ : shapes_;
    const auto k = static_cast<std::size_t>(pulses);
    return {shapes.clean[k].has_value(), shapes.uneven[k].has_value()};
  }
  std::array<bool, 2> KindsAt(int pulses) const { return KindsAt({}, 0, pulses); }
  // The tolerance's reach in ppm, as a row is kept within it.
  double WindowPpm() const { return target_.tolerance * 1e6 + kSamePpm; }

  // A rate the port takes: `lineBaud` on the line, `nominal` asked for;
  // `made` what the chip's model says beside the line's rate (whether it is
  // only nominal, what the other kind of the chip makes, how long it holds
  // the stop bit), none where the line carries the read-out's rate exactly.
  void Add(Setting setting, double nominal, double lineBaud, bool lineKnown, bool exact,
           const platform::MadeRate& made) {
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
        c.frequency = exact ? c.readout : line::PulseFrequency(made, lineBaud, pulses);
        c.errorPpm = ErrorPpm(c.frequency);
        c.dutyError = std::fabs(c.shape.duty() - target_.wantedDuty());
        if (made.otherBaud != 0) {
          c.otherLineBaud = made.otherBaud;
          c.otherFrequency = line::PulseFrequency(made, made.otherBaud, pulses);
          c.otherErrorPpm = ErrorPpm(c.otherFrequency);
          c.otherWithin = Within(c.otherErrorPpm);
        }
        Keep(c);
      }
    }
  }

  Solution Result(std::size_t count) {
    std::sort(within_.begin(), within_.end(), RanksBefore);
    if (within_.size() > count) within_.resize(count);
    return {std::move(within_), nearest_};
  }

 private:
  bool Within(double errorPpm) const { return std::fabs(errorPpm) <= WindowPpm(); }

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
  const Shapes shapes_;
  const Shapes held_;  // with a stop bit held longer than a bit-time
  std::vector<Candidate> within_;
  std::optional<Candidate> nearest_;
};

// The rows a walk outwards from the rate one pulse count needs has found,
// as the ranking weighs them (Weighing::DistancePpm), and whether a line
// farther out can still be among the rows asked for: the `wanted` nearest of
// each kind of pattern (a clean row ranks before every uneven one), any
// within the tolerance while fewer are found, and the nearest of all.
// Worth is handed the least |error| any line farther out can have, its own
// kind's: the worse kind's is no less, and the tolerance weighs its own.
class Reach {
 public:
  Reach(std::size_t wanted, double windowPpm, std::array<bool, 2> kinds)
      : wanted_(std::max<std::size_t>(wanted, 1)), windowPpm_(windowPpm), kinds_(kinds) {}

  void Found(double distancePpm, std::array<bool, 2> kinds) {
    closest_ = std::min(closest_, distancePpm);
    for (std::size_t k = 0; k < 2; ++k) {
      if (!kinds[k]) continue;
      kinds_[k] = true;
      nearest_[k].push(distancePpm);
      if (nearest_[k].size() > wanted_) nearest_[k].pop();
    }
  }

  bool Worth(double boundPpm) const {
    if (boundPpm <= closest_ + kSamePpm) return true;
    if (boundPpm > windowPpm_) return false;
    for (std::size_t k = 0; k < 2; ++k) {
      if (kinds_[k] && (nearest_[k].size() < wanted_ || boundPpm <= nearest_[k].top() + kSamePpm)) return true;
    }
    return false;
  }

 private:
  std::size_t wanted_;
  double windowPpm_;
  std::array<bool, 2> kinds_;  // clean, uneven: those a row may still be of
  double closest_ = std::numeric_limits<double>::infinity();
  // The distances of the `wanted` nearest of each kind, the farthest on top.
  std::array<std::priority_queue<double>, 2> nearest_;
};

// What the line carries at a setting: its rate, and what the chip's model
// says beside it (the other kind's rate, the stop bit's least time).
struct Line {
  double baud = 0;
  platform::MadeRate made;
};

// What the line carries at `divisor` if the port takes it, weighed.
std::optional<Line> AddDivisor(Weighing& weighing, const LineRates& line, std::uint32_t divisor) {
  const platform::LineRate rate = line.atDivisor(divisor);
  // The common answer of a long run of divisors a chip refuses, at the least cost.
  if (rate.made.kind == platform::MadeRate::Kind::Refused) return std::nullopt;
  const line::LineNote note = line::NoteOfLine(kLine, rate, static_cast<int>(divisor), 1);
  const double nominal = static_cast<double>(kDivisorBase) / divisor;
  Setting setting;
  setting.divisor = divisor;
  switch (note.kind) {
    case line::LineNote::Kind::None:
    case line::LineNote::Kind::Refused: return std::nullopt;
    case line::LineNote::Kind::Unknown:
      weighing.Add(setting, nominal, nominal, false, true, {});
      return Line{nominal, {}};
    case line::LineNote::Kind::Made:
      if (note.exact) {
        weighing.Add(setting, nominal, note.baud, true, true, {});
        return Line{nominal, {}};
      }
      weighing.Add(setting, nominal, note.baud, true, false, rate.made);
      return Line{note.baud, rate.made};
  }
  return std::nullopt;
}

// For each pulse count the divisors near the one whose read-out is the
// target, outwards on either side, as far as a line within reach of a
// divisor's rate could still be among the rows asked for (Reach): a port
// that takes a divisor's rate puts it within 5 % on the line, the model of
// the chip says no more. So the nearest is found too, however far, and a
// chip that refuses a long run of divisors costs one look at its model each.
void AddDivisors(Weighing& weighing, const LineRates& line, const Target& target, std::size_t count) {
  // Each divisor weighed once: what its line carries, kept for the few
  // hundred the walks reach at most targets (a slot for each of the 65535
  // cost more than the search); a bit each for those that carry none, the
  // long runs a chip refuses that the walk to a far target crosses.
  std::unordered_map<std::uint32_t, Line> seen;
  std::bitset<kDivisorMax + 1> lineless;
  const auto at = [&](std::uint32_t divisor) -> std::optional<Line> {
    if (lineless[divisor]) return std::nullopt;
    if (const auto found = seen.find(divisor); found != seen.end()) return found->second;
    const std::optional<Line> made = AddDivisor(weighing, line, divisor);
    if (made) seen.emplace(divisor, *made);
    else lineless.set(divisor);
    return made;
  };
  // The chip's least stop time, from the lines it makes: a longer stop bit
  // slows the wave of a faster line.
  platform::MadeRate chip;
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double rate = target.frequency * 10 / pulses;  // the line's rate the target needs
    const double ideal = static_cast<double>(kDivisorBase) / rate;
    Reach reach(count, weighing.WindowPpm(), weighing.KindsAt(pulses));
    const auto walk = [&](double start, int direction) {
      for (double d = start; d >= 1 && d <= kDivisorMax; d += direction) {
        const double nominal = kDivisorBase / d;
        // The nearest the line of this divisor or one further out can be.
        const double error = weighing.ErrorPpm(
            line::PulseFrequency(chip, direction < 0 ? nominal / kReach : nominal * kReach, pulses));
        if (!reach.Worth(std::max(0.0, direction < 0 ? error : -error))) return;
        const std::optional<Line> made = at(static_cast<std::uint32_t>(d));
        if (!made) continue;
        chip.minStopSeconds = std::max(chip.minStopSeconds, made->made.minStopSeconds);
        reach.Found(weighing.DistancePpm(made->made, made->baud, pulses),
                    weighing.KindsAt(made->made, made->baud, pulses));
      }
    };
    // The faster lines first, then the slower.
    walk(std::min(std::floor(ideal), static_cast<double>(kDivisorMax)), -1);
    walk(std::max(std::floor(ideal) + 1, 1.0), +1);
  }
}

// Whether the standard path asks the port for `rate` at some divisor.
constexpr bool StandardRate(std::uint64_t rate) {
  return rate <= kDivisorBase && kDivisorBase / (kDivisorBase / rate) == rate;
}

// The lowest integer the standard path does not ask for: below it the chip
// has no rate of its own to offer.
constexpr std::uint32_t FirstOwnRate() {
  std::uint32_t rate = 1;
  while (StandardRate(rate)) ++rate;
  return rate;
}
constexpr std::uint32_t kFirstOwnRate = FirstOwnRate();

// The steps of the chip's divisors asked for at once.
constexpr std::size_t kStepChunk = 16;
// The integers tried for one step: those nearest it that the standard path
// leaves, and the one known to make it.
constexpr int kRequestsPerStep = 6;

// The rates of the chip's own, each asked for by the request nearest to it.
class OwnRates {
 public:
  explicit OwnRates(const LineRates& line) : line_(line) {}

  // A rate taken, asked for by the request nearest to what it makes.
  struct Asked {
    std::uint32_t request = 0;
    platform::MadeRate made;  // what that request makes
    // The walks that have found it, a bit each (AddOwnRates): a rate is
    // reached from several steps near it, and counts once a walk.
    std::uint16_t foundBy = 0;
  };

  // Asks for the integers nearest `step`, a rate the chip's divisors can
  // make, until one makes it; keeps what each the port takes makes. Into
  // `made`, emptied first: the rates made and taken, the step's own among
  // them where one made it. The walks ask for millions of steps where the
  // chip takes any integer: `made` is the caller's, reused.
  void AskNear(const platform::RateStep& step, std::vector<Asked*>& made) {
    made.clear();
    if (step.request >= kFirstOwnRate && step.request <= platform::kHighestOwnRate && !StandardRate(step.request))
      Ask(step.request, made);
    const double below = std::floor(step.rate);
    int asked = 0;
    for (double offset = 0; asked < kRequestsPerStep && offset <= step.rate * platform::kOwnRateTolerance + 1;
         ++offset) {
      // The nearer of the two first.
      const bool downFirst = step.rate - (below - offset) <= below + 1 + offset - step.rate;
      for (const double request : {downFirst ? below - offset : below + 1 + offset,
                                   downFirst ? below + 1 + offset : below - offset}) {
        // Past the rates asked for, as good as asked.
        if (request < kFirstOwnRate || request > platform::kHighestOwnRate) {
          ++asked;
          continue;
        }
        const auto r = static_cast<std::uint32_t>(request);
        if (StandardRate(r)) continue;
        ++asked;
        if (std::fabs(Ask(r, made) - step.rate) <= step.rate * 1e-12) return;
      }
    }
  }
  const std::unordered_map<double, Asked>& asked() const { return asked_; }

 private:
  // What `rate` makes, if the port takes it (then kept); 0 if not.
  double Ask(std::uint32_t rate, std::vector<Asked*>& made) {
    const platform::MadeRate m = line_.atOwnRate(rate);
    if (!platform::ownRateTaken(m, rate)) return 0;
    auto [it, fresh] = asked_.try_emplace(m.baud, Asked{rate, m});
    // A nearer request takes the rate over, found by the walks that found it.
    if (!fresh && std::fabs(m.baud - rate) < std::fabs(m.baud - it->second.request)) {
      it->second.request = rate;
      it->second.made = m;
    }
    // A rate made from afar (a table's row) is asked for as the integer
    // nearest to it too.
    const double nearest = std::round(m.baud);
    if (fresh && nearest != rate && nearest >= kFirstOwnRate && nearest <= platform::kHighestOwnRate &&
        !StandardRate(static_cast<std::uint64_t>(nearest))) {
      const auto r = static_cast<std::uint32_t>(nearest);
      if (const platform::MadeRate there = line_.atOwnRate(r); platform::ownRateTaken(there, r) && there.baud == m.baud)
        it->second = {r, there};
    }
    if (std::find(made.begin(), made.end(), &it->second) == made.end()) made.push_back(&it->second);
    return m.baud;
  }

  const LineRates& line_;
  std::unordered_map<double, Asked> asked_;  // by the rate made
};

// For each pulse count the chip's own rates nearest the one the target
// needs, on either side, from the steps of its divisors outwards, as far as
// one could still be among the rows asked for (Reach): the nearest at
// least, the setting for a target past the chip's reach or in a gap between
// its rates. Those the standard path asks for are its.
void AddOwnRates(Weighing& weighing, const LineRates& line, const Target& target, std::size_t count) {
  OwnRates rates(line);
  // The chip's least stop time, from the rates it makes.
  platform::MadeRate chip;
  std::vector<OwnRates::Asked*> near;
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double rate = target.frequency * 10 / pulses;
    for (const bool above : {false, true}) {
      Reach reach(count, weighing.WindowPpm(), weighing.KindsAt(pulses));
      const auto walk = static_cast<std::uint16_t>(1U << ((pulses - 1) * 2 + (above ? 1 : 0)));
      double cursor = above ? std::max(rate, static_cast<double>(kFirstOwnRate) - 1) : rate;
      for (bool more = true; more;) {
        if (above ? cursor > platform::kHighestOwnRate : cursor < kFirstOwnRate) break;
        std::vector<platform::RateStep> steps = line.steps(cursor, kStepChunk);
        // This side's, nearest first.
        const auto split = std::lower_bound(steps.begin(), steps.end(), cursor,
                                            [](const platform::RateStep& s, double r) { return s.rate < r; });
        if (above) {
          steps.erase(steps.begin(), split);
        } else {
          steps.erase(split, steps.end());
          std::reverse(steps.begin(), steps.end());
        }
        more = steps.size() == kStepChunk;
        for (const platform::RateStep& step : steps) {
          // Every rate the chip makes is a step: those not yet found on
          // this side lie at this step or beyond it.
          const double error = weighing.ErrorPpm(line::PulseFrequency(chip, step.rate, pulses));
          if (!reach.Worth(std::max(0.0, above ? error : -error))) {
            more = false;
            break;
          }
          rates.AskNear(step, near);
          for (OwnRates::Asked* asked : near) {
            const platform::MadeRate& made = asked->made;
            chip.minStopSeconds = std::max(chip.minStopSeconds, made.minStopSeconds);
            if ((made.baud >= rate) != above || (asked->foundBy & walk) != 0) continue;
            asked->foundBy |= walk;
            reach.Found(weighing.DistancePpm(made, made.baud, pulses), weighing.KindsAt(made, made.baud, pulses));
          }
        }
        if (!steps.empty()) cursor = above ? std::nextafter(steps.back().rate, HUGE_VAL) : steps.back().rate;
      }
    }
  }
  for (const auto& [baud, asked] : rates.asked()) {
    Setting setting;
    setting.ownRate = asked.request;
    weighing.Add(setting, asked.request, baud, true, false, asked.made);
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
  Weighing weighing(target, ShapesFor(target.wantedDuty()));
  if (paths.divisors) AddDivisors(weighing, line, target, count);
  if (paths.ownRates) AddOwnRates(weighing, line, target, count);
  return weighing.Result(count);
}

}  // namespace talmir::solver
