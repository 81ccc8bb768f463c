#include "solver/line_rates.h"

#include "platform/own_rate.h"
#include "platform/port_api.h"

namespace talmir::solver {

platform::LineRate DeviceRates::atDivisor(std::uint32_t divisor) const {
  return platform::lineRateOf(identity_, latchRefused_, divisor);
}

platform::MadeRate DeviceRates::atOwnRate(std::uint32_t rate) const { return platform::ownRateOf(identity_, rate); }

std::string DeviceRates::device() const { return std::string(platform::familyName(identity_)); }

PortRates::PortRates(std::string name) : name_(std::move(name)) {}

platform::LineRate PortRates::atDivisor(std::uint32_t divisor) const {
  return platform::ports().lineRate(name_, divisor);
}

platform::MadeRate PortRates::atOwnRate(std::uint32_t rate) const { return platform::ports().ownRate(name_, rate); }

std::string PortRates::device() const { return platform::ports().lineRate(name_, 1).device; }

}  // namespace talmir::solver
