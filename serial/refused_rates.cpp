#include "serial/refused_rates.h"

#include <mutex>
#include <set>
#include <tuple>

namespace talmir::serial {
namespace {

// The port, the divisor and the rate of the chip's own (one of the two 0).
using Refusal = std::tuple<std::string, std::int32_t, std::uint32_t>;

Refusal Of(const std::string& port, const platform::PortRate& rate) { return {port, rate.divisor(), rate.ownRate()}; }

std::mutex mutex;
std::set<Refusal> refused;

}  // namespace

void NoteRefusedRate(const std::string& port, const platform::PortRate& rate) {
  const std::lock_guard lock(mutex);
  refused.insert(Of(port, rate));
}

bool RateRefused(const std::string& port, const platform::PortRate& rate) {
  const std::lock_guard lock(mutex);
  return refused.contains(Of(port, rate));
}

void ForgetRefusedRates() {
  const std::lock_guard lock(mutex);
  refused.clear();
}

}  // namespace talmir::serial
