// The trade-off of the paced USB stream (UsbPacer) over 10^6 frames at every
// rate: the depth it keeps in the adapter's own buffer against the frames of
// the old pattern a click still meets, and the gaps. The pacer drives the
// simulated adapter (64-byte transfers; its buffer 256 bytes as the
// benchmark's unknown adapter, or 128 as an FT232R) on model time
// (paced_usb_run.h), so a million frames at 300 baud take seconds, not
// hours; the worker's wake-ups come late as the row's load says.
//
// Run: build/<dir>/bench/generator/talmir_bench_usb_depth (a few minutes).
// It opens no port of any kind.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/generator/paced_usb_run.h"

namespace {

using talmir::bench::PacedUsbRun;
using talmir::bench::PacedUsbRow;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Load {
  const char* name;
  microseconds jitter;
  int hiccupEvery;
  microseconds hiccup;
};

const Load kLoads[] = {
    {"idle", microseconds(100), 0, microseconds(0)},
    {"busy", microseconds(300), 200, microseconds(3000)},
};

}  // namespace

int main() {
  std::printf("Paced USB stream on model time, 10^6 frames per row, a click every ~5000 frames\n");
  std::printf("%6s %6s %6s %-4s %8s %6s %5s %8s %8s %8s %8s %8s\n", "baud", "buffer", "factor", "load",
              "cover ms", "depth", "gaps", "old max", "old 90%", "old med", "learning", "wakes/s");
  for (const std::uint32_t baud : {115200u, 9600u, 300u}) {
    for (const std::uint32_t buffer : {256u, 128u}) {
      for (const milliseconds cover : {milliseconds(1), milliseconds(4), milliseconds(10)}) {
        for (const Load& load : kLoads) {
          for (const double factor : {0.97, 1.0, 1.03}) {
            PacedUsbRow row;
            row.baud = baud;
            row.factor = factor;
            row.buffer = buffer;
            row.frames = 1'000'000;
            row.jitter = load.jitter;
            row.hiccupEvery = load.hiccupEvery;
            row.hiccup = load.hiccup;
            row.wakeCover = cover;
            const PacedUsbRun run = talmir::bench::RunPacedUsb(row);
            std::vector<long> old;
            long learning = 0;
            for (const auto& click : run.clicks) {
              old.push_back(click.oldFrames);
              learning += click.learning ? 1 : 0;
            }
            std::sort(old.begin(), old.end());
            const auto at = [&](std::size_t tenths) { return old.empty() ? 0L : old[(old.size() - 1) * tenths / 10]; };
            std::printf("%6u %6u %6.2f %-4s %8lld %6d %5ld %8ld %8ld %8ld %4ld/%-3zu %8.0f\n", baud, buffer, factor,
                        load.name, static_cast<long long>(cover.count()), run.depth, run.gaps, at(10), at(9), at(5),
                        learning, run.clicks.size(), run.wakesPerSecond);
            std::fflush(stdout);
          }
        }
      }
    }
  }
  std::printf(
      "\nbuffer: the adapter's own, bytes; cover: the wake-up lateness the depth is sized for;\n"
      "  depth: frames the pacer keeps in that buffer between probes\n"
      "gaps: idle stretches on the line in the row (target 0)\n"
      "old max/90%%/med: frames of the old pattern that started after a click, over all clicks\n"
      "learning: clicks that came while the pacer filled the buffer to learn its level, or it was\n  still draining back to the depth, of all clicks\n"
      "idle: every wake-up up to 0.1 ms late; busy: up to 0.3 ms, and one in 200 another 3 ms\n");
  return 0;
}
