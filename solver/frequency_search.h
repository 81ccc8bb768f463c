#pragma once
// What the window's frequency dialog shows: the user types a frequency and,
// if they like, a duty; the nearest settings for the selected port's line
// come back, and one of them is chosen. The dialog only draws this.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "solver/frequency_solver.h"
#include "solver/line_rates.h"

namespace talmir::solver {

// The rows the dialog lists at most.
inline constexpr std::size_t kSearchRows = 8;

class FrequencySearch {
 public:
  enum class State {
    NoFrequency,  // the frequency field holds no frequency (or nothing yet)
    NoDuty,       // the duty field holds text that is no duty
    OutOfReach,   // nothing within the tolerance: the one row is the nearest
    Found,        // the rows are within the tolerance, best first
  };

  // `line` must outlive the search.
  explicit FrequencySearch(const LineRates& line) : line_(line) {}

  // Weighs the texts as typed: `duty` may be empty (a square wave preferred).
  void Search(std::string_view frequency, std::string_view duty);

  State state() const { return state_; }
  const std::vector<Candidate>& rows() const { return rows_; }
  // The setting of row `row` for the window to apply; none past the rows and
  // for a rate of the chip's own, which the window does not set.
  std::optional<Setting> Choice(std::size_t row) const;

 private:
  const LineRates& line_;
  State state_ = State::NoFrequency;
  std::vector<Candidate> rows_;
};

}  // namespace talmir::solver
