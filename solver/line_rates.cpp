#include "solver/line_rates.h"

#include "platform/port_api.h"
#include "platform/rate_model.h"

namespace talmir::solver {
namespace {

platform::MadeRate OwnRate(const platform::DeviceIdentity& identity, std::uint32_t rate) {
  if (platform::setByLatch(identity)) return {};
  return platform::rateMade(identity, rate);
}

}  // namespace

platform::LineRate DeviceRates::atDivisor(std::uint32_t divisor) const {
  return platform::lineRateOf(identity_, latchRefused_, divisor);
}

platform::MadeRate DeviceRates::atOwnRate(std::uint32_t rate) const { return OwnRate(identity_, rate); }

std::string DeviceRates::device() const { return std::string(platform::familyName(identity_)); }

PortRates::PortRates(std::string name) : name_(std::move(name)) {
  const std::string path = platform::ports().devicePath(name_);
  if (!path.empty()) identity_ = platform::identifyDeviceAt(path);
}

platform::LineRate PortRates::atDivisor(std::uint32_t divisor) const {
  return platform::ports().lineRate(name_, divisor);
}

platform::MadeRate PortRates::atOwnRate(std::uint32_t rate) const { return OwnRate(identity_, rate); }

std::string PortRates::device() const { return platform::ports().lineRate(name_, 1).device; }

}  // namespace talmir::solver
