#pragma once
// A rate of a USB adapter's chip's own: the port asked for a rate itself
// (divisor 0), one past 115200 or between the rates of 115200 / divisor,
// and set where the chip's rate model says it makes that rate closely
// enough. A UART set by its latch and a device no model covers make none:
// they stay at 115200 / divisor.

#include <cstdint>
#include <functional>

#include "platform/device_identity.h"
#include "platform/rate_model.h"

namespace talmir::platform {

// How far the line may miss a rate of the chip's own and the rate still be
// set: well inside what a receiver tolerates, so the rate asked for is the
// rate the user gets.
inline constexpr double kOwnRateTolerance = 0.005;
// The fastest rate the program asks any port for: past every modelled
// chip's maximum.
inline constexpr std::uint32_t kHighestOwnRate = 50'000'000;

// What `device` makes when asked for `rate` as a rate of its own; Unknown
// for a UART set by its latch and a device no model covers.
MadeRate ownRateOf(const DeviceIdentity& device, std::uint32_t rate);
// The same of a model picked once (RateModel), for a search of many rates.
MadeRate ownRateOf(const RateModel& model, std::uint32_t rate);

// Whether a port that makes `made` when asked for `rate` takes it as a rate
// of its own.
bool ownRateTaken(const MadeRate& made, std::uint32_t rate);

// The integer rate nearest to `rate` that the port takes as its own, `ask`
// telling what it makes of each; 0 when it takes none.
using OwnRateAsk = std::function<MadeRate(std::uint32_t)>;
std::uint32_t nearestOwnRate(const OwnRateAsk& ask, std::uint32_t rate);

}  // namespace talmir::platform
