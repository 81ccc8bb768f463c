#include "platform/own_rate.h"

#include <algorithm>
#include <cmath>

#include "platform/line_rate.h"

namespace talmir::platform {
namespace {

// A thousandth at a time: no chip's rates lie closer at its ends.
constexpr double kStep = 1.001;

// The rate a request that made `made` stands for, if the port takes it.
std::uint32_t TakenNear(const OwnRateAsk& ask, const MadeRate& made) {
  if (made.kind != MadeRate::Kind::Made || made.baud < 1 || made.baud > kHighestOwnRate) return 0;
  const auto rate = static_cast<std::uint32_t>(std::lround(made.baud));
  return ownRateTaken(ask(rate), rate) ? rate : 0;
}

}  // namespace

MadeRate ownRateOf(const DeviceIdentity& device, std::uint32_t rate) {
  if (setByLatch(device) || rate == 0) return {};
  return rateMade(device, rate);
}

MadeRate ownRateOf(const RateModel& model, std::uint32_t rate) {
  if (setByLatch(model.identity()) || rate == 0) return {};
  return model.made(rate);
}

bool ownRateTaken(const MadeRate& made, std::uint32_t rate) {
  return made.kind == MadeRate::Kind::Made && rate != 0 &&
         std::fabs(made.baud - rate) <= kOwnRateTolerance * rate;
}

std::uint32_t nearestOwnRate(const OwnRateAsk& ask, std::uint32_t rate) {
  if (rate == 0) return 0;
  if (const std::uint32_t near = TakenNear(ask, ask(rate)); near != 0) return near;
  std::uint32_t below = 0, above = 0;
  for (double r = rate / kStep; r >= 1 && below == 0; r /= kStep) below = TakenNear(ask, ask(static_cast<std::uint32_t>(r)));
  for (double r = rate * kStep; r <= kHighestOwnRate && above == 0; r = std::max(r * kStep, r + 1))
    above = TakenNear(ask, ask(static_cast<std::uint32_t>(r)));
  if (below == 0) return above;
  if (above == 0) return below;
  return rate - below <= above - rate ? below : above;
}

}  // namespace talmir::platform
