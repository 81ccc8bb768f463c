// How far a break's length lies from the one asked for, on a
// pseudo-terminal: the system holds the break between the layer's set and
// clear, which the program times by its own steady clock.
//
//   talmir_bench_break [rounds]   (default 40)
//
// "layer" rows: PortApi::sendBreak through the POSIX layer; the excess is
// the call's whole time (which holds the set and the clear) less the length,
// so the break itself is at most that much longer; "set+clear" is what the
// two ioctls cost alone, the part of the excess that is no wait. "cli"
// rows: talmir-cli send --break T --series 20 --gap T as a user runs it;
// the excess per break is (the run's time less that of one --break 1us,
// the start and the open) less the train's 20 T + 19 T, over 39 waits.
// Each idle, then with 2 busy processes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generator/busy_load.h"
#include "tests/cli/cli_process.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using talmir::testsupport::PtyPair;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Spread {
  double median = 0;
  double worst = 0;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

void layerRows(const char* load, int rounds) {
  const PtyPair pty;
  talmir::testsupport::PortsEnv env(talmir::testsupport::mapItem("COM1", pty.slavePath()));
  talmir::platform::PortApi& api = talmir::platform::ports();
  const talmir::platform::Handle h = api.open("COM1");
  if (h == talmir::platform::kNoHandle) {
    std::printf("layer %s: the pseudo-terminal would not open\n", load);
    return;
  }
  std::vector<double> toggles;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    api.setBreak(h, true);
    api.setBreak(h, false);
    toggles.push_back(us(Clock::now() - start));
  }
  const Spread toggle = spread(toggles);
  for (const milliseconds length : {milliseconds(1), milliseconds(5), milliseconds(50)}) {
    std::vector<double> excess;
    for (int i = 0; i < rounds; ++i) {
      const Clock::time_point start = Clock::now();
      if (!api.sendBreak(h, length, {})) std::printf("layer %s: a break failed\n", load);
      excess.push_back(us(Clock::now() - start - length));
    }
    const Spread s = spread(excess);
    std::printf("layer %-5s break=%3lld ms  excess_us median=%7.1f worst=%7.1f  set+clear_us median=%5.1f worst=%5.1f\n",
                load, static_cast<long long>(length.count()), s.median, s.worst, toggle.median, toggle.worst);
  }
  api.close(h);
}

double cliRun(const std::string& slave, const std::string& lockDir, const std::vector<std::string>& breakArgs) {
  std::vector<std::string> args = {"send", "-p", "COM1"};
  args.insert(args.end(), breakArgs.begin(), breakArgs.end());
  talmir::clitest::CliProcess::Setup setup;
  setup.args = args;
  setup.env = {{"TALMIR_PORTS", "COM1=" + slave}};
  setup.lockDir = lockDir;
  const talmir::clitest::CliResult result = talmir::clitest::RunCli(setup);
  if (result.exitCode != 0) {
    std::printf("cli: exit %d: %s", result.exitCode, result.err.c_str());
    std::exit(1);
  }
  return us(result.ran);
}

void cliRows(const char* load, int rounds) {
  constexpr int kBreaks = 20;
  PtyPair pty;
  pty.releaseSlave();
  const talmir::testsupport::TempDir locks("bench-break-locks");
  const std::string lockDir = locks.path().string();
  std::vector<double> base;
  for (int i = 0; i < rounds; ++i) base.push_back(cliRun(pty.slavePath(), lockDir, {"--break", "1us"}));
  const double start = spread(base).median;
  for (const milliseconds length : {milliseconds(1), milliseconds(5), milliseconds(50)}) {
    const std::string t = std::to_string(length.count()) + "ms";
    std::vector<double> excess;
    const int runs = length >= milliseconds(50) ? std::max(1, rounds / 8) : rounds;
    for (int i = 0; i < runs; ++i) {
      const double ran = cliRun(pty.slavePath(), lockDir,
                                {"--break", t, "--series", std::to_string(kBreaks), "--gap", t, "--quiet"});
      excess.push_back((ran - start - us(length) * (2 * kBreaks - 1)) / (2 * kBreaks - 1));
    }
    const Spread s = spread(excess);
    std::printf("cli   %-5s break=%3lld ms  excess_us per break median=%7.1f worst=%7.1f  (start and open %.0f us, runs %d)\n",
                load, static_cast<long long>(length.count()), s.median, s.worst, start, runs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  std::printf("break length against the one asked for, on a pseudo-terminal (%d rounds)\n", rounds);
  layerRows("idle", rounds);
  cliRows("idle", rounds / 4 + 1);
  {
    const talmir::bench::BusyLoad busy(2);
    layerRows("busy2", rounds);
    cliRows("busy2", rounds / 4 + 1);
  }
  return 0;
}
