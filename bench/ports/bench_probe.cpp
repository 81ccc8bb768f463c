// What a look at the ports costs: the start-up probe and the probe of the
// port list as it opens, each looking at /proc for other openers once for all
// the ports, the latter with and without a port open.
// Sixteen pseudo-terminals stand for COM1..COM16. Each row gives the
// devices a round opened: only the first look at a device opens it.
//
//   talmir_bench_probe [rounds]   (default 50)
//
// The cost of a look at /proc grows with the processes and descriptors the
// machine has, so the figures come with the number of processes seen.

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_probe.h"
#include "serial/serial_port.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using talmir::testsupport::PtyPair;

int processCount() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  int count = 0;
  while (const dirent* d = ::readdir(proc)) {
    if (d->d_name[0] >= '0' && d->d_name[0] <= '9') ++count;
  }
  ::closedir(proc);
  return count;
}

// Runs `probe` `rounds` times; prints the median and the worst in ms, and
// the devices each round opened (an open raises DTR and RTS on a real port).
void measure(const char* what, int rounds, const std::function<std::size_t()>& probe,
             const talmir::platform::PosixPorts& layer) {
  const int opensBefore = layer.deviceOpens();
  std::vector<double> ms;
  std::size_t listed = 0;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    listed = probe();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s listed=%zu median_ms=%.2f worst_ms=%.2f opens_per_round=%.2f\n", what, listed,
              ms[ms.size() / 2], ms.back(), static_cast<double>(layer.deviceOpens() - opensBefore) / rounds);
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::vector<std::unique_ptr<PtyPair>> lines;
  std::string map;
  for (int n = 1; n <= 16; ++n) {
    lines.push_back(std::make_unique<PtyPair>());
    map += (n > 1 ? ";" : "") + talmir::testsupport::mapItem("COM" + std::to_string(n), lines.back()->slavePath());
  }
  talmir::testsupport::PortsEnv env(map);
  std::printf("ports=16 pseudo-terminals rounds=%d processes=%d\n", rounds, processCount());

  measure("start-up probe (EnumPorts)", rounds, [] {
    std::vector<std::string> items;
    talmir::serial::EnumPorts(items);
    return items.size();
  }, env.ports());
  const auto reprobe = [] {
    std::vector<std::string> items;
    std::vector<talmir::serial::RefusedPort> refused;
    talmir::serial::ProbePorts(items, refused);
    return items.size();
  };
  measure("list's probe (ProbePorts)", rounds, reprobe, env.ports());
  if (talmir::serial::OpenPort("COM1") != 1) {
    std::fprintf(stderr, "COM1 did not open\n");
    return 1;
  }
  measure("list's probe, COM1 open", rounds, reprobe, env.ports());
  talmir::serial::ClosePort();
  return 0;
}
