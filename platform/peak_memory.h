#pragma once
// The most memory the process has held at once, for the start-up figures.
// One implementation per system (linux/, windows/).

#include <cstdint>

namespace talmir::platform {

// In KiB: on Linux the peak resident set (getrusage's ru_maxrss), on Windows
// the peak working set (GetProcessMemoryInfo's PeakWorkingSetSize); 0 when
// the system does not say.
std::uint64_t peakMemoryKiB();

}  // namespace talmir::platform
