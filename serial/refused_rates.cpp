#include "serial/refused_rates.h"

#include <mutex>
#include <set>
#include <tuple>

namespace talmir::serial {
namespace {

using Refusal = std::tuple<std::string, std::uint32_t, std::uint32_t>;

std::mutex mutex;
std::set<Refusal> refused;

}  // namespace

void NoteRefusedRate(const std::string& port, std::uint32_t divisor, std::uint32_t ownRate) {
  const std::lock_guard lock(mutex);
  refused.emplace(port, divisor, ownRate);
}

bool RateRefused(const std::string& port, std::uint32_t divisor, std::uint32_t ownRate) {
  const std::lock_guard lock(mutex);
  return refused.contains(Refusal{port, divisor, ownRate});
}

void ForgetRefusedRates() {
  const std::lock_guard lock(mutex);
  refused.clear();
}

}  // namespace talmir::serial
