#include "platform/peak_memory.h"

#include <windows.h>
// After windows.h: its types.
#include <psapi.h>

namespace talmir::platform {

std::uint64_t peakMemoryKiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize / 1024;
}

}  // namespace talmir::platform
