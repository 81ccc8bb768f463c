#include "tests/solver/brute_force.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "platform/rate_model.h"

namespace talmir::solvertest {
namespace {

// The ten cells of a frame: low start bit, data bits from bit 0, high stop bit.
std::array<int, 10> Cells(std::uint8_t pattern) {
  std::array<int, 10> cells{};
  cells[9] = 1;
  for (int k = 0; k < 8; ++k) cells[static_cast<std::size_t>(k + 1)] = (pattern >> k) & 1;
  return cells;
}

struct Wave {
  int pulses = 0;
  bool clean = false;
  double duty = 0;
};

// Frames back to back: the line goes round the ten cells, the stop cell
// `stop` bit-times long. Clean when every low run has the first one's
// length and every high run the first one's.
Wave WaveOf(std::uint8_t pattern, double stop) {
  const std::array<int, 10> cells = Cells(pattern);
  Wave wave;
  int low = 0;
  double firstLow = -1, firstHigh = -1;
  bool even = true;
  // From the start bit, which follows the high stop bit.
  double run = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    low += cells[i] == 0 ? 1 : 0;
    run += i == 9 ? stop : 1;
    if (cells[i] != cells[(i + 1) % 10]) {
      double& first = cells[i] == 0 ? firstLow : firstHigh;
      if (first < 0) first = run;
      else if (std::fabs(run - first) > 1e-9) even = false;
      run = 0;
      if (cells[i] == 1) ++wave.pulses;
    }
  }
  wave.duty = low / (9 + stop);
  wave.clean = even;
  return wave;
}

bool Before(const Tried& a, const Tried& b) {
  if (a.clean != b.clean) return a.clean;
  const double ea = std::fabs(a.rankPpm), eb = std::fabs(b.rankPpm);
  if (std::fabs(ea - eb) > 1e-6) return ea < eb;
  if (a.dutyError != b.dutyError) return a.dutyError < b.dutyError;
  if ((a.ownRate != 0) != (b.ownRate != 0)) return a.ownRate == 0;
  if (a.nominalBaud != b.nominalBaud) return a.nominalBaud < b.nominalBaud;
  return a.pattern < b.pattern;
}

// The stop bit in bit-times at `baud`: one, or the chip's least stop time.
double StopAt(const platform::MadeRate& made, double baud) {
  const double held = made.minStopSeconds * baud;
  return held > 1 ? held : 1;
}

// The waves with a stop cell of one bit-time, every line's but a CH34x's
// above 500 kbaud: worked out once.
const std::array<Wave, 256>& PlainWaves() {
  static const std::array<Wave, 256> waves = [] {
    std::array<Wave, 256> all{};
    for (unsigned p = 0; p < 256; ++p) all[p] = WaveOf(static_cast<std::uint8_t>(p), 1);
    return all;
  }();
  return waves;
}

class Searching {
 public:
  explicit Searching(const Search& search) : search_(search) {}

  // `made` tells the chip's stop time and its other kind's rate, if any.
  void TryPatterns(Tried base, double lineBaud, const platform::MadeRate& made) {
    const double stop = StopAt(made, lineBaud);
    const double otherStop = StopAt(made, made.otherBaud);
    // Which (pulse count, kind) pairs of this rate fall within the tolerance.
    std::array<bool, 12> counted{};
    for (unsigned p = 0; p < 256; ++p) {
      const Wave wave = stop == 1 ? PlainWaves()[p] : WaveOf(static_cast<std::uint8_t>(p), stop);
      Tried t = base;
      t.pattern = static_cast<std::uint8_t>(p);
      t.clean = wave.clean;
      t.frequency = lineBaud * wave.pulses / (9 + stop);
      t.errorPpm = (t.frequency / search_.frequency - 1) * 1e6;
      t.rankPpm = t.errorPpm;
      if (made.otherBaud != 0) {
        const double other = (made.otherBaud * wave.pulses / (9 + otherStop) / search_.frequency - 1) * 1e6;
        if (std::fabs(other) > std::fabs(t.rankPpm)) t.rankPpm = other;
      }
      t.dutyError = std::fabs(wave.duty - search_.duty);
      if (!outcome_.nearest || std::fabs(t.rankPpm) < std::fabs(outcome_.nearest->rankPpm) - 1e-6)
        outcome_.nearest = t;
      if (std::fabs(t.errorPpm) > search_.tolerance * 1e6 + 1e-6) continue;
      if (!outcome_.best || Before(t, *outcome_.best)) outcome_.best = t;
      if (t.clean && (!outcome_.bestClean || Before(t, *outcome_.bestClean))) outcome_.bestClean = t;
      bool& seen = counted[static_cast<std::size_t>(wave.pulses * 2 + (wave.clean ? 1 : 0))];
      if (!seen) ++outcome_.within;
      seen = true;
    }
  }
  const Outcome& outcome() const { return outcome_; }

 private:
  const Search& search_;
  Outcome outcome_;
};

}  // namespace

Outcome SearchEverything(const platform::DeviceIdentity& device, const Search& search) {
  Searching searching(search);
  for (std::uint32_t d = 1; d <= 65535; ++d) {
    const double nominal = 115200.0 / d;
    const platform::LineRate rate = platform::lineRateOf(device, false, d);
    double line = nominal;
    if (rate.made.kind == platform::MadeRate::Kind::Refused) continue;
    if (rate.made.kind == platform::MadeRate::Kind::Made && !rate.exact) {
      if (std::fabs(rate.made.baud / nominal - 1) > 0.05) continue;
      line = rate.made.baud;
    }
    Tried base;
    base.divisor = d;
    base.nominalBaud = nominal;
    searching.TryPatterns(base, line, rate.exact ? platform::MadeRate{} : rate.made);
  }
  for (std::uint64_t r = search.ownFirst; search.ownLast != 0 && r <= search.ownLast; ++r) {
    const platform::MadeRate made = platform::rateMade(device, static_cast<std::uint32_t>(r));
    if (made.kind != platform::MadeRate::Kind::Made || std::fabs(made.baud / static_cast<double>(r) - 1) > 0.05)
      continue;
    Tried base;
    base.ownRate = static_cast<std::uint32_t>(r);
    base.nominalBaud = static_cast<double>(r);
    searching.TryPatterns(base, made.baud, made);
  }
  return searching.outcome();
}

EveryRate::Line EveryRate::LineOf(double baud, double nominal, std::uint32_t divisor, std::uint32_t ownRate,
                                  const platform::MadeRate& made) {
  return {baud, StopAt(made, baud), made.otherBaud, StopAt(made, made.otherBaud), nominal, divisor, ownRate};
}

EveryRate::EveryRate(const platform::DeviceIdentity& device) {
  for (std::uint32_t d = 1; d <= 65535; ++d) {
    const double nominal = 115200.0 / d;
    const platform::LineRate rate = platform::lineRateOf(device, false, d);
    if (rate.made.kind == platform::MadeRate::Kind::Refused) continue;
    double baud = nominal;
    if (rate.made.kind == platform::MadeRate::Kind::Made && !rate.exact) {
      if (std::fabs(rate.made.baud / nominal - 1) > 0.05) continue;
      baud = rate.made.baud;
    }
    lines_.push_back(LineOf(baud, nominal, d, 0, rate.exact ? platform::MadeRate{} : rate.made));
  }
  // The integers the standard path asks for: 115200 / divisor, rounded down.
  std::vector<bool> standard(115201, false);
  for (std::uint32_t d = 1; d <= 65535; ++d) standard[115200 / d] = true;
  // Each rate made and taken, with the request; then for each rate made the
  // request nearest to it, the lowest of two as near. Millions on a chip
  // that takes any integer: kept flat, not a node each.
  std::vector<std::pair<double, std::uint32_t>> taken;
  for (std::uint32_t r = 1; r <= kEveryRateTop; ++r) {
    if (r <= 115200 && standard[r]) continue;
    const platform::MadeRate made = platform::ownRateOf(device, r);
    if (platform::ownRateTaken(made, r)) taken.emplace_back(made.baud, r);
  }
  std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const double da = std::fabs(a.first - a.second), db = std::fabs(b.first - b.second);
    return da != db ? da < db : a.second < b.second;
  });
  // What the other kind makes and the stop time are the request's.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0 && taken[i].first == taken[i - 1].first) continue;
    const auto [baud, r] = taken[i];
    lines_.push_back(LineOf(baud, static_cast<double>(r), 0, r, platform::ownRateOf(device, r)));
  }
  std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return PerPulse(a) < PerPulse(b); });
}

std::size_t EveryRate::ownRates() const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [](const Line& line) { return line.ownRate != 0; }));
}

Ranked EveryRate::Rank(const Search& search) const {
  // For each pulse count and kind, the pattern nearest the duty with the
  // stop cell `stop` long; the lower pattern of two as near.
  using Chosen = std::array<std::array<std::optional<unsigned>, 2>, 6>;
  const auto choose = [&search](const std::array<Wave, 256>& waves) {
    Chosen chosen{};
    for (unsigned p = 0; p < 256; ++p) {
      const Wave& wave = waves[p];
      std::optional<unsigned>& best = chosen[static_cast<std::size_t>(wave.pulses)][wave.clean ? 1 : 0];
      if (!best || std::fabs(wave.duty - search.duty) < std::fabs(waves[*best].duty - search.duty)) best = p;
    }
    return chosen;
  };
  const auto wavesAt = [](double stop) {
    std::array<Wave, 256> waves{};
    for (unsigned p = 0; p < 256; ++p) waves[p] = WaveOf(static_cast<std::uint8_t>(p), stop);
    return waves;
  };
  const std::array<Wave, 256>& plainWaves = PlainWaves();
  const Chosen plain = choose(plainWaves);
  const auto errorAt = [&search](double baud, double stop, int pulses) {
    return (baud * pulses / (9 + stop) / search.frequency - 1) * 1e6;
  };
  // The line's error at `pulses`, and that of the chip's kind further off.
  const auto errors = [&](const Line& line, int pulses) {
    const double own = errorAt(line.baud, line.stop, pulses);
    double rank = own;
    if (line.otherBaud != 0) {
      const double other = errorAt(line.otherBaud, line.otherStop, pulses);
      if (std::fabs(other) > std::fabs(rank)) rank = other;
    }
    return std::pair{own, rank};
  };
  Ranked ranked;
  const auto weigh = [&](const Line& line, int pulses, bool keepWithin) {
    const double stop = line.stop;
    std::optional<std::array<Wave, 256>> held;
    if (stop > 1) held = wavesAt(stop);
    const std::array<Wave, 256>& waves = held ? *held : plainWaves;
    const Chosen chosen = held ? choose(*held) : plain;
    const auto [own, rank] = errors(line, pulses);
    for (const auto& pattern : chosen[static_cast<std::size_t>(pulses)]) {
      if (!pattern) continue;
      Tried t;
      t.divisor = line.divisor;
      t.ownRate = line.ownRate;
      t.pattern = static_cast<std::uint8_t>(*pattern);
      t.clean = waves[*pattern].clean;
      t.frequency = line.baud * pulses / (9 + stop);
      t.errorPpm = own;
      t.rankPpm = rank;
      t.dutyError = std::fabs(waves[*pattern].duty - search.duty);
      t.nominalBaud = line.nominal;
      if (!ranked.nearest || std::fabs(t.rankPpm) < std::fabs(ranked.nearest->rankPpm) - 1e-6) ranked.nearest = t;
      if (keepWithin) ranked.within.push_back(t);
    }
  };
  // Every line at every pulse count: those within the tolerance weighed
  // with their patterns, and the nearest by the kind further off. A line's
  // frequency at `pulses` is its PerPulse times `pulses` (to a rounding far
  // below 1e-9), so in lines_ those within the tolerance lie in one run,
  // found by PerPulse a little wider and each weighed exactly; and from
  // where the target falls a line's own |error| only grows outwards, while
  // the kind further off is never nearer than the line's own: the nearest
  // lies no farther out than the first line whose own |error| passes it.
  const double windowPpm = search.tolerance * 1e6 + 1e-6;
  const auto firstFrom = [this](double perPulse) {
    return std::lower_bound(lines_.begin(), lines_.end(), perPulse,
                            [](const Line& line, double f) { return PerPulse(line) < f; });
  };
  const Line* nearestLine = nullptr;
  int nearestPulses = 0;
  double nearestPpm = 0;
  for (int pulses = 1; pulses <= 5; ++pulses) {
    const double at = search.frequency / pulses;  // the PerPulse that makes the target
    const auto last = firstFrom(at * (1 + windowPpm * 1e-6) * (1 + 1e-9));
    for (auto line = firstFrom(at * (1 - windowPpm * 1e-6) * (1 - 1e-9)); line != last; ++line) {
      if (std::fabs(errors(*line, pulses).first) <= windowPpm) weigh(*line, pulses, true);
    }
    const auto middle = firstFrom(at);
    // Returns false once no line farther out can be nearer.
    const auto nearer = [&](const Line& line) {
      const auto [own, rank] = errors(line, pulses);
      if (nearestLine && std::fabs(own) > nearestPpm + 1e-3) return false;
      if (!nearestLine || std::fabs(rank) < nearestPpm - 1e-6) {
        nearestLine = &line;
        nearestPulses = pulses;
        nearestPpm = std::fabs(rank);
      }
      return true;
    };
    for (auto line = middle; line != lines_.end() && nearer(*line); ++line) {
    }
    for (auto line = middle; line != lines_.begin() && nearer(*std::prev(line)); --line) {
    }
  }
  if (nearestLine) weigh(*nearestLine, nearestPulses, false);
  std::sort(ranked.within.begin(), ranked.within.end(), Before);
  return ranked;
}

}  // namespace talmir::solvertest
