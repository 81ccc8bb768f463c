#include "bench/generator/thread_stats.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace talmir::bench {
namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::chrono::nanoseconds CpuOfClock(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

ThreadStats StatsOfThread(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (FirstLine(task.path() / "comm") != name) continue;
    ThreadStats stats;
    stats.found = true;
    stats.tid = std::stoi(task.path().filename().string());
    std::istringstream schedstat(FirstLine(task.path() / "schedstat"));
    long long onCpu = 0;
    schedstat >> onCpu;
    stats.cpu = std::chrono::nanoseconds(onCpu);
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) stats.sleeps = std::stoll(line.substr(24));
    }
    return stats;
  }
  return {};
}

std::chrono::nanoseconds ThisThreadCpu() { return CpuOfClock(CLOCK_THREAD_CPUTIME_ID); }

std::chrono::nanoseconds WakeCost(std::chrono::nanoseconds period, int wakes,
                                  const std::function<void()>& afterWake) {
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  const std::chrono::nanoseconds start = ThisThreadCpu();
  for (int i = 0; i < wakes; ++i) {
    due.tv_nsec += static_cast<long>(period.count());
    while (due.tv_nsec >= 1'000'000'000) {
      due.tv_nsec -= 1'000'000'000;
      ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    if (afterWake) afterWake();
  }
  return (ThisThreadCpu() - start) / wakes;
}

}  // namespace talmir::bench
