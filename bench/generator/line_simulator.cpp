#include "bench/generator/line_simulator.h"

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace talmir::bench {
namespace {

constexpr int kStopCheckMillis = 20;

bool ReadOne(int fd, std::uint8_t& byte) { return ::read(fd, &byte, 1) == 1; }

void SleepUntil(LineSimulator::Clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(secs.count());
  ts.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace

LineSimulator::LineSimulator(int masterFd, std::function<std::uint32_t()> rateOf)
    : master_(masterFd), rateOf_(std::move(rateOf)), thread_([this] { Run(); }) {}

LineSimulator::~LineSimulator() {
  stopping_ = true;
  thread_.join();
}

LineSimulator::Record LineSimulator::Take() {
  std::lock_guard lock(mutex_);
  Record taken = std::move(record_);
  record_ = Record{};
  record_.frames.reserve(taken.frames.capacity());
  return taken;
}

LineSimulator::Clock::time_point LineSimulator::LastFrame() const {
  std::lock_guard lock(mutex_);
  return record_.frames.empty() ? Clock::time_point{} : record_.frames.back().start;
}

std::chrono::nanoseconds LineSimulator::CpuTime() const {
  clockid_t clock{};
  pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock);
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool LineSimulator::AwaitByte(std::uint8_t& byte) {
  while (!stopping_) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, kStopCheckMillis) == 1 && ReadOne(master_, byte)) return true;
  }
  return false;
}

void LineSimulator::Run() {
  // Slots at 115200 are 87 us apart: no timer slack on top of them.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  std::uint8_t byte = 0;
  while (AwaitByte(byte)) {
    // An idle line starts the frame the moment the byte comes.
    const std::uint32_t rate = rateOf_();
    const auto slot = std::chrono::nanoseconds(10'000'000'000LL / (rate == 0 ? 1 : rate));
    Clock::time_point start = Clock::now();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        record_.frames.push_back(Frame{start, byte});
      }
      const Clock::time_point next = start + slot;
      SleepUntil(next);
      const Clock::duration late = Clock::now() - next;
      if (ReadOne(master_, byte)) {
        std::lock_guard lock(mutex_);
        if (late > record_.latestSlot) record_.latestSlot = late;
        start = next;
        continue;
      }
      std::lock_guard lock(mutex_);
      record_.gaps.push_back(Gap{next, late});
      break;
    }
  }
}

}  // namespace talmir::bench
