#include "solver/frequency_search.h"

#include "solver/target_text.h"

namespace talmir::solver {

void FrequencySearch::Search(std::string_view frequency, std::string_view duty) {
  rows_.clear();
  Target target;
  const std::optional<double> hertz = ReadFrequency(frequency);
  if (!hertz) {
    state_ = State::NoFrequency;
    return;
  }
  target.frequency = *hertz;
  if (duty.find_first_not_of(' ') != std::string_view::npos) {
    target.duty = ReadDuty(duty);
    if (!target.duty) {
      state_ = State::NoDuty;
      return;
    }
  }
  Solution solution = Solve(target, line_, {}, kSearchRows);
  if (!solution.candidates.empty()) {
    state_ = State::Found;
    rows_ = std::move(solution.candidates);
    return;
  }
  state_ = State::OutOfReach;
  if (solution.nearest) rows_.push_back(*solution.nearest);
}

std::optional<Setting> FrequencySearch::Choice(std::size_t row) const {
  if (row >= rows_.size() || rows_[row].setting.needsOwnRate()) return std::nullopt;
  return rows_[row].setting;
}

}  // namespace talmir::solver
