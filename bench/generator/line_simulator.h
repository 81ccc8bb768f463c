#pragma once
// The far end of a pseudo-terminal, paced like a serial line: it takes one
// byte from the master per frame slot (ten bit times at the rate the slave
// is set to), and notes a gap when a slot comes and no byte is waiting. A
// byte that comes to an idle line starts its frame at once, as a UART would.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace talmir::bench {

class LineSimulator {
 public:
  using Clock = std::chrono::steady_clock;

  struct Frame {
    Clock::time_point start;
    std::uint8_t byte;
  };
  struct Gap {
    Clock::time_point slot;  // a slot that found no byte waiting
    Clock::duration late;    // how late the simulator itself came to it
  };
  struct Record {
    std::vector<Frame> frames;
    std::vector<Gap> gaps;
    Clock::duration latestSlot{};         // how late the simulator took a slot at worst
  };

  // Reads `masterFd` (non-blocking); `rateOf` gives the slave's rate, read
  // anew whenever the line starts after being idle.
  LineSimulator(int masterFd, std::function<std::uint32_t()> rateOf);
  ~LineSimulator();
  LineSimulator(const LineSimulator&) = delete;
  LineSimulator& operator=(const LineSimulator&) = delete;

  // Everything since the last Take.
  Record Take();
  // The time of the last frame taken, or the epoch before any.
  Clock::time_point LastFrame() const;
  // The simulator thread's CPU time so far.
  std::chrono::nanoseconds CpuTime() const;

 private:
  void Run();
  // Waits for a byte on an idle line; false when stopping.
  bool AwaitByte(std::uint8_t& byte);

  int master_;
  std::function<std::uint32_t()> rateOf_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  Record record_;
  std::thread thread_;
};

}  // namespace talmir::bench
