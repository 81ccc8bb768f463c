// What `talmir-cli solve` costs as a whole process, for targets from 0.1 Hz
// (the longest walk through divisors a chip refuses) to 100 MHz, and 1 GHz,
// which it refuses: on every chip of the catalogue (--chip), on a port that a
// pseudo-terminal stands for (-p), and, given a Windows build, the same port
// under wine; each the median of 5 runs, in milliseconds. A run past the
// limit is ended and the cell shows the limit.
//
//   talmir_bench_solve TALMIR_CLI [--limit SECONDS] [--wine WINE_SAFE TALMIR_CLI_EXE PREFIX]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "solver/chip_catalogue.h"
#include "tests/cli/cli_process.h"

namespace {

using talmir::clitest::CliProcess;
using talmir::clitest::CliResult;

constexpr int kRuns = 5;
const std::vector<std::pair<const char*, const char*>> kTargets = {
    {"0.1", "0.1 Hz"}, {"50", "50 Hz"}, {"1k", "1 kHz"}, {"38k", "38 kHz"}, {"1M", "1 MHz"}, {"100M", "100 MHz"}, {"1G", "1 GHz (no)"}};

struct Runner {
  std::string program;
  std::vector<std::string> before;  // the arguments ahead of talmir-cli's own
  std::map<std::string, std::string> env;
  std::chrono::milliseconds limit;
};

// The median of kRuns runs after one not counted, in ms; negative: a run
// reached the limit.
double MedianMs(const Runner& runner, const std::vector<std::string>& args) {
  CliProcess::Setup setup;
  setup.program = runner.program;
  setup.args = runner.before;
  setup.args.insert(setup.args.end(), args.begin(), args.end());
  setup.env = runner.env;
  std::vector<double> ms;
  for (int run = 0; run <= kRuns; ++run) {
    CliProcess process(setup);
    const CliResult result = process.Wait(runner.limit);
    if (result.endedBySignal != 0) return -1;
    if (run > 0) ms.push_back(std::chrono::duration<double, std::milli>(result.ran).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void PrintHeading(const char* first) {
  std::printf("%-22s", first);
  for (const auto& [text, heading] : kTargets) std::printf(" %10s", heading);
  std::printf("\n");
}

void PrintRow(const std::string& name, const Runner& runner, const std::vector<std::string>& args) {
  std::printf("%-22s", name.c_str());
  for (const auto& [text, heading] : kTargets) {
    std::vector<std::string> all = {"solve", "--freq", text};
    all.insert(all.end(), args.begin(), args.end());
    const double ms = MedianMs(runner, all);
    if (ms < 0) {
      std::printf(" %9s", (">" + std::to_string(runner.limit.count() / 1000) + " s").c_str());
    } else {
      std::printf(" %10.1f", ms);
    }
    std::fflush(stdout);
  }
  std::printf("\n");
}

// A pseudo-terminal's far end, open for the bench's whole run; its path.
std::string OpenPty() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const char* name = ptsname(master);
  return name != nullptr ? name : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TALMIR_CLI [--limit SECONDS] [--wine WINE_SAFE TALMIR_CLI_EXE PREFIX]\n", argv[0]);
    return 2;
  }
  Runner linux{argv[1], {}, {{"TALMIR_PORTS", ""}}, std::chrono::seconds(10)};
  std::string wineSafe, exe, prefix;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--limit" && i + 1 < argc) {
      linux.limit = std::chrono::seconds(std::atoi(argv[++i]));
    } else if (arg == "--wine" && i + 3 < argc) {
      wineSafe = argv[++i];
      exe = argv[++i];
      prefix = argv[++i];
    } else {
      std::fprintf(stderr, "bench_solve: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  const std::string pts = OpenPty();
  if (pts.empty()) {
    std::fprintf(stderr, "bench_solve: no pseudo-terminal\n");
    return 1;
  }
  std::printf("talmir-cli solve, whole process, median of %d runs, ms (%s)\n", kRuns, linux.program.c_str());
  std::printf("the process's start alone (--version): %.1f ms\n", MedianMs(linux, {"--version"}));
  PrintHeading("--chip / port");
  for (const talmir::solver::Chip& chip : talmir::solver::Chips()) PrintRow(chip.name, linux, {"--chip", chip.name});
  Runner port = linux;
  port.env["TALMIR_PORTS"] = "COM3=" + pts;
  PrintRow("-p COM3 (pty)", port, {"-p", "COM3"});
  if (wineSafe.empty()) return 0;

  std::printf("\nunder wine: talmir-cli.exe solve, whole process, median of %d runs, ms (%s)\n", kRuns, exe.c_str());
  Runner wine{wineSafe, {"--prefix", prefix, exe}, {{"TALMIR_WINE_COMS", "com1=" + pts}}, linux.limit};
  std::printf("the process's start alone (--version): %.1f ms\n", MedianMs(wine, {"--version"}));
  PrintHeading("port");
  // The same search without a port to look up.
  PrintRow("no port", wine, {});
  PrintRow("-p COM1 (pty)", wine, {"-p", "COM1"});
  return 0;
}
