#pragma once
// A stream paced by UsbPacer onto a simulated USB adapter (SimLine), on model
// time: no thread, no clock, so a million frames at 300 baud take seconds.
// The worker's wake-ups come late as the row's jitter and hiccups say, and a click (a purge,
// then the new pattern) comes every so many frames. For the depth benchmark.

#include <chrono>
#include <cstdint>
#include <vector>

namespace talmir::bench {

struct PacedUsbRow {
  std::uint32_t baud = 115200;     // nominal; the pacer takes it for the chip's rate
  double factor = 1.0;             // the line runs at baud x factor
  std::uint32_t buffer = 256;      // the adapter's own buffer
  std::int64_t frames = 100'000;   // the run ends once this many have started
  std::int64_t clickEvery = 5'000;  // frames between clicks, on average (half to 1.5 times)
  // Every wake-up comes up to `jitter` late, and one in `hiccupEvery` (0:
  // none) `hiccup` later still.
  std::chrono::microseconds jitter{100};
  int hiccupEvery = 0;
  std::chrono::microseconds hiccup{0};
  std::chrono::nanoseconds wakeCover{4'000'000};  // what the frames the pacer keeps last
};

struct PacedUsbClick {
  long oldFrames = 0;     // frames of the old pattern that started after it
  bool learning = false;  // the pacer was filling the chip to learn its level, or draining it after
};

struct PacedUsbRun {
  std::int64_t frames = 0;
  long gaps = 0;          // idle stretches between frames
  std::vector<PacedUsbClick> clicks;
  int depth = 0;          // the level the pacer keeps between probes
  double wakesPerSecond = 0;
};

PacedUsbRun RunPacedUsb(const PacedUsbRow& row);

}  // namespace talmir::bench
