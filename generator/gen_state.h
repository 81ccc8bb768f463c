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
// A rate of the port's chip's own (platform/own_rate.h) in force in place
// of the divisor: the port is set to it. 0, as at start, while the divisor
// is. Main thread only: written by the frequency dialog's choice, the
// divisor editor (an edit of the divisor ends it) and the command line.
extern std::atomic<std::uint32_t> OwnRate;

inline constexpr std::uint8_t kDefaultPattern = 0x55;
// The longest series: the worker's buffer holds that many frames.
inline constexpr int kMaxSeries = 9999;

// Idle, pattern 0x55, the divisor in force. For tests.
void ResetGenState();

}  // namespace talmir::generator
