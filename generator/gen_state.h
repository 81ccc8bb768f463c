#pragma once
// The generation's shared values, each written whole on the main thread.
// The worker reads Pattern afresh at every use; GenMode is the main
// thread's alone (the worker learns of a run from its gate).

#include <atomic>
#include <cstdint>

namespace talmir::generator {

enum : std::int32_t { gmIdle = 0, gmSingle = 1, gmSeries = 2, gmContinuous = 3 };

// The generation mode; written only by generation control, read only on the
// main thread.
extern std::atomic<std::int32_t> GenMode;
// The frame's eight data bits, bit 0 sent first; written only at start-up,
// by the pattern editor and by the command line's send.
extern std::atomic<std::uint8_t> Pattern;

inline constexpr std::uint8_t kDefaultPattern = 0x55;
// The longest series: the worker's buffer holds that many frames.
inline constexpr int kMaxSeries = 9999;

// Idle, pattern 0x55. For tests.
void ResetGenState();

}  // namespace talmir::generator
