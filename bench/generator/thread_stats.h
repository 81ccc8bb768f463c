#pragma once
// What one thread of this process has cost so far, read from /proc by the
// thread's name: its CPU time (schedstat, in nanoseconds) and how often it
// went to sleep (voluntary context switches: each is one wake-up later).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace talmir::bench {

struct ThreadStats {
  int tid = 0;
  std::chrono::nanoseconds cpu{};
  std::int64_t sleeps = 0;
  bool found = false;
};

// The first thread of this process named `name` (its comm).
ThreadStats StatsOfThread(const std::string& name);

// This thread's CPU time so far.
std::chrono::nanoseconds ThisThreadCpu();

// What one timed wake-up costs this machine in CPU time: the floor under any
// thread that sleeps and wakes, measured here and now by sleeping to the end
// of `period` `wakes` times, running `afterWake` (if any) after each.
std::chrono::nanoseconds WakeCost(std::chrono::nanoseconds period, int wakes,
                                  const std::function<void()>& afterWake = {});

}  // namespace talmir::bench
