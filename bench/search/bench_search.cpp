// What one search of the frequency dialog costs inside the program, as its
// search thread runs it (FrequencySearch::Search on the texts typed): on
// every chip of the catalogue and on a line of 115200 / divisor with no
// device behind it, for targets from 0.1 Hz (the longest walk through the
// divisors) to 100 MHz, the highest the dialog takes; each the median of 9 after one not counted, in
// milliseconds, and the worst cell. Built for Windows too, to be run under
// wine, where a whole talmir-cli process costs more to start than the
// search is allowed.
//
//   talmir_bench_search
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/chip_catalogue.h"
#include "solver/frequency_search.h"
#include "solver/line_rates.h"

namespace {

using talmir::solver::DeviceRates;
using talmir::solver::FrequencySearch;

constexpr int kRuns = 9;
const std::vector<std::pair<const char*, const char*>> kTargets = {
    {"0.1", "0.1 Hz"}, {"50", "50 Hz"}, {"1k", "1 kHz"}, {"38k", "38 kHz"}, {"1M", "1 MHz"}, {"100M", "100 MHz"}};

double MedianMs(const DeviceRates& line, const char* frequency) {
  FrequencySearch search(line);
  std::vector<double> ms;
  for (int run = 0; run <= kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    search.Search(frequency, "");
    const auto end = std::chrono::steady_clock::now();
    if (run > 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  std::printf("%-14s", "line");
  for (const auto& [text, heading] : kTargets) std::printf(" %9s", heading);
  std::printf("\n");
  double worst = 0;
  std::string worstCell;
  const auto row = [&](const std::string& name, const DeviceRates& line) {
    std::printf("%-14s", name.c_str());
    for (const auto& [text, heading] : kTargets) {
      const double ms = MedianMs(line, text);
      std::printf(" %9.3f", ms);
      std::fflush(stdout);
      if (ms > worst) {
        worst = ms;
        worstCell = name + " at " + heading;
      }
    }
    std::printf("\n");
  };
  row("no device", DeviceRates({}));
  for (const talmir::solver::Chip& chip : talmir::solver::Chips())
    row(std::string(chip.name), DeviceRates(chip.identity));
  std::printf("worst: %.3f ms, %s\n", worst, worstCell.c_str());
  return 0;
}
