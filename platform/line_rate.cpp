#include "platform/line_rate.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/rate_families.h"

namespace talmir::platform {
namespace {

constexpr std::uint32_t kLatchMax = 0xFFFF;
constexpr double kReach = 0.05;

// The latch's base in whole bauds; 0 for a device set by no latch, or with a
// fractional base (which no latch divides to 115200 / divisor exactly).
std::uint32_t WholeBase(const DeviceIdentity& device) {
  return setByLatch(device) && device.uartClock % 16 == 0 ? device.uartClock / 16 : 0;
}

// lineRateOf, the family and what it makes of an integer rate given.
template <class Made>
LineRate LineRateOf(const DeviceIdentity& device, std::string_view family, bool latchRefused, std::uint32_t divisor,
                    const Made& made) {
  LineRate rate;
  rate.device = std::string(family);
  if (divisor == 0) return rate;
  const std::uint32_t latch = latchRefused ? 0 : exactLatch(WholeBase(device), divisor);
  if (latch != 0) {
    // base / latch, which is 115200 / divisor to the last bit.
    rate.made = rateFromLatch(device, static_cast<std::uint16_t>(latch));
    rate.exact = true;
    return rate;
  }
  rate.made = made(kDivisorBase / divisor);
  return rate;
}

}  // namespace

std::uint32_t exactLatch(std::uint32_t base, std::uint32_t divisor) {
  if (base == 0 || divisor == 0 || base % kDivisorBase != 0) return 0;
  const std::uint64_t latch = std::uint64_t{divisor} * (base / kDivisorBase);
  return latch <= kLatchMax ? static_cast<std::uint32_t>(latch) : 0;
}

std::uint32_t latchForRate(std::uint32_t base, std::uint32_t rate) {
  // The driver works from the UART's clock, 16 × base, in 32 bits.
  return base > UINT32_MAX / 16 ? 0 : rates::uart8250Divisor(16 * base, rate);
}

bool setByLatch(const DeviceIdentity& device) { return uartBase(device) > 0; }

LineRate lineRateOf(const DeviceIdentity& device, bool latchRefused, std::uint32_t divisor) {
  return LineRateOf(device, familyName(device), latchRefused, divisor,
                    [&device](std::uint32_t rate) { return rateMade(device, rate); });
}

LineRate lineRateOf(const RateModel& model, bool latchRefused, std::uint32_t divisor) {
  return LineRateOf(model.identity(), model.familyName(), latchRefused, divisor,
                    [&model](std::uint32_t rate) { return model.made(rate); });
}

bool withinReach(const MadeRate& made, double wanted) {
  switch (made.kind) {
    case MadeRate::Kind::Unknown: return true;
    case MadeRate::Kind::Refused: return false;
    case MadeRate::Kind::Made: break;
  }
  return wanted > 0 && std::fabs(made.baud - wanted) <= kReach * wanted;
}

}  // namespace talmir::platform
