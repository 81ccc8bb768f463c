// The floor under the stream's CPU figure: what one timed wake-up costs this
// machine, alone and with an 8-byte write to a pseudo-terminal, at the stream's
// pace at 115200 baud (a chunk of 8 frames every 694 us). The stream cannot be
// cheaper than its wake-ups.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "tests/support/pty_pair.h"

namespace {

constexpr long kPeriodNanos = 694'444;  // 8 frames of 10 bits at 115200 baud
constexpr int kWakes = 7200;            // five seconds

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Sleeps to each period's end kWakes times, writing a chunk after each wake
// when `port` is a descriptor; returns the thread's CPU seconds.
double Run(int port) {
  const std::array<std::uint8_t, 8> chunk{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < kWakes; ++i) {
    due.tv_nsec += kPeriodNanos;
    if (due.tv_nsec >= 1'000'000'000) {
      due.tv_nsec -= 1'000'000'000;
      ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    if (port >= 0 && write(port, chunk.data(), chunk.size()) < 0) break;
  }
  return ThreadCpuSeconds() - start;
}

void Print(const char* what, double cpu) {
  const double seconds = kWakes * static_cast<double>(kPeriodNanos) / 1e9;
  std::printf("  %-28s %6.1f us per wake-up = %5.2f %% of one core\n", what, cpu / kWakes * 1e6,
              cpu / seconds * 100);
}

}  // namespace

int main() {
  // The stream's worker asks for the same timer precision.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  talmir::testsupport::PtyPair pty;
  const int port = open(pty.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  std::atomic<bool> done{false};
  // The far end takes everything at once, so no write ever waits.
  std::thread reader([&] {
    std::array<char, 4096> buffer{};
    pollfd far{pty.masterFd(), POLLIN, 0};
    while (!done.load()) {
      if (poll(&far, 1, 100) == 1 && read(far.fd, buffer.data(), buffer.size()) < 0) break;
    }
  });

  std::printf("Timed wake-ups at the stream's pace at 115200 baud (%d in %.1f s):\n", kWakes,
              kWakes * static_cast<double>(kPeriodNanos) / 1e9);
  Print("sleep alone", Run(-1));
  Print("sleep + 8-byte pty write", Run(port));

  done = true;
  reader.join();
  close(port);
}
