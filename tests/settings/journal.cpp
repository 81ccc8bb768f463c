#include "tests/settings/journal.h"

#include <algorithm>
#include <utility>

namespace talmir::settings::test {

void Journal::pullPortCalls() {
  const std::vector<std::string> calls = ports_.calls();
  for (std::size_t i = portCallsSeen_; i < calls.size(); ++i) entries_.push_back(calls[i]);
  portCallsSeen_ = calls.size();
}

void Journal::note(std::string event) {
  pullPortCalls();
  entries_.push_back(std::move(event));
}

std::vector<std::string> Journal::entries() {
  pullPortCalls();
  return entries_;
}

std::vector<std::string> Journal::only(std::initializer_list<std::string_view> prefixes) {
  pullPortCalls();
  std::vector<std::string> kept;
  for (const std::string& entry : entries_) {
    const bool match = std::any_of(prefixes.begin(), prefixes.end(),
                                   [&](std::string_view prefix) { return entry.starts_with(prefix); });
    if (match) kept.push_back(entry);
  }
  return kept;
}

int Journal::count(std::string_view prefix) {
  return static_cast<int>(only({prefix}).size());
}

void Journal::clear() {
  pullPortCalls();
  entries_.clear();
}

}  // namespace talmir::settings::test
