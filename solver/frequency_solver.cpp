#include "solver/frequency_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "settings/line_note.h"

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

Shapes ShapesFor(double duty) {
  Shapes shapes;
  for (const WaveShape& shape : AllShapes()) {
    const auto pulses = static_cast<std::size_t>(shape.pulses);
    std::optional<WaveShape>& best = shape.clean() ? shapes.clean[pulses] : shapes.uneven[pulses];
    if (!best || NearerDuty(shape, *best, duty)) best = shape;
  }
  return shapes;
}

// The rates the line makes, weighed with every kept pattern.
class Weighing {
 public:
  Weighing(const Target& target, Shapes shapes) : target_(target), shapes_(std::move(shapes)) {}

  // A rate the port takes: `lineBaud` on the line, `nominal` asked for.
  void Add(Setting setting, double nominal, double lineBaud, bool lineKnown, bool exact) {
    for (int pulses = 1; pulses <= 5; ++pulses) {
      const auto k = static_cast<std::size_t>(pulses);
      for (const auto* shape : {&shapes_.clean[k], &shapes_.uneven[k]}) {
        if (!*shape) continue;
        Candidate c;
        c.setting = setting;
        c.setting.pattern = (*shape)->pattern;
        c.shape = **shape;
        c.readout = nominal / 10 * pulses;
        if (setting.divisor != 0) c.readout = kFramesAtDivisor1 * pulses / setting.divisor;
        c.lineBaud = lineBaud;
        c.lineKnown = lineKnown;
        c.frequency = exact ? c.readout : lineBaud / 10 * pulses;
        c.errorPpm = (c.frequency - target_.frequency) / target_.frequency * 1e6;
        c.dutyError = std::fabs(c.shape.duty() - target_.wantedDuty());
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
  void Keep(const Candidate& c) {
    if (!nearest_ || Nearer(c, *nearest_)) nearest_ = c;
    if (std::fabs(c.errorPpm) <= target_.tolerance * 1e6 + kSamePpm) within_.push_back(c);
  }
  static bool Nearer(const Candidate& a, const Candidate& b) {
    const double ea = std::fabs(a.errorPpm), eb = std::fabs(b.errorPpm);
    if (std::fabs(ea - eb) > kSamePpm) return ea < eb;
    return RanksBefore(a, b);
  }

  const Target& target_;
  const Shapes shapes_;
  std::vector<Candidate> within_;
  std::optional<Candidate> nearest_;
};

// What the line carries at `divisor` if the port takes it, weighed.
std::optional<double> AddDivisor(Weighing& weighing, const LineRates& line, std::uint32_t divisor) {
  const platform::LineRate rate = line.atDivisor(divisor);
  // The common answer of a long run of divisors a chip refuses, at the least cost.
  if (rate.made.kind == platform::MadeRate::Kind::Refused) return std::nullopt;
  const settings::LineNote note = settings::NoteOfLine(kLine, rate, static_cast<int>(divisor), 1);
  const double nominal = static_cast<double>(kDivisorBase) / divisor;
  Setting setting;
  setting.divisor = divisor;
  switch (note.kind) {
    case settings::LineNote::Kind::None:
    case settings::LineNote::Kind::Refused: return std::nullopt;
    case settings::LineNote::Kind::Unknown: weighing.Add(setting, nominal, nominal, false, true); return nominal;
    case settings::LineNote::Kind::Made: weighing.Add(setting, nominal, note.baud, true, note.exact); return note.baud;
  }
  return std::nullopt;
}

// For each pulse count the divisors near the one whose read-out is the
// target, outwards on either side, as far as a line within reach of a
// divisor's rate could still be among the `count` nearest the port takes
// (the ranking within one pulse count and kind of pattern is by |error|),
// or within the tolerance where fewer are: a port that takes a divisor's
// rate puts it within 5 % on the line, the model of the chip says no more.
// So the nearest is found too, however far, and a chip that refuses a long
// run of divisors costs one look at its model each.
void AddDivisors(Weighing& weighing, const LineRates& line, const Target& target, std::size_t count) {
  // Each divisor weighed once: what its line carries, or 0 where the port
  // does not take it.
  constexpr double kUnseen = -1;
  std::vector<double> seen(kDivisorMax + 1, kUnseen);
  const auto at = [&](std::uint32_t divisor) {
    if (seen[divisor] == kUnseen) seen[divisor] = AddDivisor(weighing, line, divisor).value_or(0);
    return seen[divisor];
  };
  const std::size_t wanted = std::max<std::size_t>(count, 1);
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double rate = target.frequency * 10 / pulses;  // the line's rate the target needs
    const double window = rate * target.tolerance * (1 + 1e-9);
    const double ideal = static_cast<double>(kDivisorBase) / rate;
    // The distances from `rate` of the `wanted` nearest lines so far, the
    // farthest on top.
    std::priority_queue<double> nearest;
    double closestFound = std::numeric_limits<double>::infinity();
    // Within the tolerance, or nearer than the nearest; once `wanted` are
    // found, no farther than the farthest of them.
    const auto limit = [&] {
      const double reach = std::max(window, closestFound);
      return nearest.size() < wanted ? reach : std::min(reach, nearest.top() * (1 + 1e-9));
    };
    const auto walk = [&](double start, int direction) {
      for (double d = start; d >= 1 && d <= kDivisorMax; d += direction) {
        const double nominal = kDivisorBase / d;
        const double closest = direction < 0 ? nominal / kReach - rate : rate - nominal * kReach;
        if (closest > limit()) return;
        const double baud = at(static_cast<std::uint32_t>(d));
        if (baud <= 0) continue;
        closestFound = std::min(closestFound, std::fabs(baud - rate));
        nearest.push(std::fabs(baud - rate));
        if (nearest.size() > wanted) nearest.pop();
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

  // Asks for the integers nearest `step`, a rate the chip's divisors can
  // make, until one makes it; keeps what each the port takes makes. The
  // rates made and taken, the step's own among them where one made it.
  std::vector<double> AskNear(const platform::RateStep& step) {
    std::vector<double> made;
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
        if (std::fabs(Ask(r, made) - step.rate) <= step.rate * 1e-12) return made;
      }
    }
    return made;
  }
  const std::unordered_map<double, std::uint32_t>& asked() const { return asked_; }

 private:
  // What `rate` makes, if the port takes it (then kept); 0 if not.
  double Ask(std::uint32_t rate, std::vector<double>& made) {
    const platform::MadeRate m = line_.atOwnRate(rate);
    if (!platform::ownRateTaken(m, rate)) return 0;
    auto [it, fresh] = asked_.try_emplace(m.baud, rate);
    if (!fresh && std::fabs(m.baud - rate) < std::fabs(m.baud - it->second)) it->second = rate;
    // A rate made from afar (a table's row) is asked for as the integer
    // nearest to it too.
    const double nearest = std::round(m.baud);
    if (fresh && nearest != rate && nearest >= kFirstOwnRate && nearest <= platform::kHighestOwnRate &&
        !StandardRate(static_cast<std::uint64_t>(nearest))) {
      const auto r = static_cast<std::uint32_t>(nearest);
      if (const platform::MadeRate there = line_.atOwnRate(r); platform::ownRateTaken(there, r) && there.baud == m.baud)
        it->second = r;
    }
    if (std::find(made.begin(), made.end(), m.baud) == made.end()) made.push_back(m.baud);
    return m.baud;
  }

  const LineRates& line_;
  std::unordered_map<double, std::uint32_t> asked_;  // made rate -> the request nearest to it
};

// For each pulse count the chip's own rates nearest the one the target
// needs, on either side, from the steps of its divisors outwards: on each
// side the `count` nearest the port takes (the ranking within one pulse
// count and kind of pattern is by |error|), every one within the tolerance
// when there are more, and at least the nearest, the setting for a target
// past the chip's reach or in a gap between its rates. Those the standard
// path asks for are its.
void AddOwnRates(Weighing& weighing, const LineRates& line, const Target& target, std::size_t count) {
  OwnRates rates(line);
  const std::size_t wanted = std::max<std::size_t>(count, 1);
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double rate = target.frequency * 10 / pulses;
    const double window = rate * target.tolerance * (1 + 1e-9);
    for (const bool above : {false, true}) {
      std::vector<double> found;  // the rates found on this side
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
          const double distance = std::fabs(step.rate - rate);
          const auto nearer = std::count_if(found.begin(), found.end(),
                                            [&](double made) { return std::fabs(made - rate) <= distance; });
          if (static_cast<std::size_t>(nearer) >= wanted || (distance > window && nearer > 0)) {
            more = false;
            break;
          }
          for (const double made : rates.AskNear(step)) {
            if ((made >= rate) == above && std::find(found.begin(), found.end(), made) == found.end())
              found.push_back(made);
          }
        }
        if (!steps.empty()) cursor = above ? std::nextafter(steps.back().rate, HUGE_VAL) : steps.back().rate;
      }
    }
  }
  for (const auto& [baud, rate] : rates.asked()) {
    Setting setting;
    setting.ownRate = rate;
    weighing.Add(setting, rate, baud, true, false);
  }
}

}  // namespace

double Setting::nominalBaud() const {
  return divisor != 0 ? static_cast<double>(kDivisorBase) / divisor : static_cast<double>(ownRate);
}

bool RanksBefore(const Candidate& a, const Candidate& b) {
  if (a.shape.clean() != b.shape.clean()) return a.shape.clean();
  const double ea = std::fabs(a.errorPpm), eb = std::fabs(b.errorPpm);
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
