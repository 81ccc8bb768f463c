#pragma once
// The rate a chosen setting puts on the port.

#include "platform/port_rate.h"
#include "solver/frequency_solver.h"

namespace talmir::solver {

inline platform::PortRate RateOf(const Setting& setting) {
  return setting.needsOwnRate() ? platform::PortRate::Own(setting.ownRate)
                                : platform::PortRate::OfDivisor(static_cast<std::int32_t>(setting.divisor));
}

}  // namespace talmir::solver
