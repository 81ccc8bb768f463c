#pragma once
// The values the main thread and the worker share: each is written whole by
// the main thread and read afresh by the worker at every use.

#include <atomic>
#include <cstdint>

#include "platform/line_rate.h"

namespace talmir::generator {

enum : std::int32_t { gmIdle = 0, gmSingle = 1, gmSeries = 2, gmContinuous = 3 };

// The generation mode; written only by generation control.
extern std::atomic<std::int32_t> GenMode;
// The frame's eight data bits, bit 0 sent first; written only by the pattern
// editor and at start-up.
extern std::atomic<std::uint8_t> Pattern;

inline constexpr std::uint8_t kDefaultPattern = 0x55;
// The rate at divisor 1, as the port layer has it.
inline constexpr std::int32_t kBaudBase = static_cast<std::int32_t>(platform::kDivisorBase);
// The divisor's bounds: the field holds 1..65535.
inline constexpr std::int32_t kMaxDivisor = static_cast<std::int32_t>(platform::kDivisorMax);
// The longest series: the worker's buffer holds that many frames.
inline constexpr int kMaxSeries = 9999;

// Idle, pattern 0x55. For tests.
void ResetGenState();

}  // namespace talmir::generator
