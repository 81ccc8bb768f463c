#include "solver/line_rates.h"

#include "platform/own_rate.h"
#include "platform/port_api.h"

namespace talmir::solver {

platform::LineRate DeviceRates::atDivisor(std::uint32_t divisor) const {
  return platform::lineRateOf(model_, latchRefused_, divisor);
}

platform::MadeRate DeviceRates::atOwnRate(std::uint32_t rate) const { return platform::ownRateOf(model_, rate); }

std::vector<platform::RateStep> DeviceRates::steps(double rate, std::size_t perSide) const {
  return model_.steps(rate, perSide);
}

std::string DeviceRates::device() const { return std::string(model_.familyName()); }

PortRates::PortRates(const std::string& name) : PortRates(platform::ports().portDevice(name)) {}

PortRates::PortRates(platform::PortDevice device) : DeviceRates(std::move(device.identity), device.latchRefused) {}

}  // namespace talmir::solver
