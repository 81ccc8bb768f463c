// The floor under the stream's CPU figure: what one timed wake-up costs this
// machine, alone and with an 8-byte write to a pseudo-terminal, at the stream's
// pace at 115200 baud (a chunk of 8 frames every 694 us). The stream cannot be
// cheaper than its wake-ups.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "bench/generator/thread_stats.h"
#include "tests/support/pty_pair.h"

namespace {

constexpr std::chrono::nanoseconds kPeriod{694'444};  // 8 frames of 10 bits at 115200 baud
constexpr int kWakes = 7200;                          // five seconds

void Print(const char* what, std::chrono::nanoseconds perWake) {
  const double us = std::chrono::duration<double, std::micro>(perWake).count();
  std::printf("  %-28s %6.1f us per wake-up = %5.2f %% of one core\n", what, us,
              us * 1e3 / static_cast<double>(kPeriod.count()) * 100);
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
              kWakes * static_cast<double>(kPeriod.count()) / 1e9);
  Print("sleep alone", talmir::bench::WakeCost(kPeriod, kWakes));
  // The stream writes a chunk at each wake-up.
  const std::array<std::uint8_t, 8> chunk{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  Print("sleep + 8-byte pty write",
        talmir::bench::WakeCost(kPeriod, kWakes, [&] { [[maybe_unused]] const auto n = write(port, chunk.data(), chunk.size()); }));

  done = true;
  reader.join();
  close(port);
}
