#include "bench/generator/paced_usb_run.h"

#include <algorithm>
#include <array>
#include <random>

#include "bench/generator/usb_pacer.h"
#include "tests/support/sim_line.h"

namespace talmir::bench {

using namespace testsupport;

PacedUsbRun RunPacedUsb(const PacedUsbRow& row) {
  std::mt19937_64 random(row.baud ^ static_cast<std::uint64_t>(row.factor * 1000));
  std::uniform_int_distribution<std::int64_t> jitter(0, row.jitter.count());
  std::uniform_int_distribution<std::int64_t> clickGap(row.clickEvery / 2, row.clickEvery * 3 / 2);
  const double framesPerSecond = row.baud / 10.0;
  const std::chrono::duration<double> frameTime(1.0 / (framesPerSecond * row.factor));
  const SimTime start{};
  SimLine line(Profile::usbAdapter(row.buffer), start, frameTime);
  UsbPacer pacer(UsbPacer::Chip{framesPerSecond, row.buffer},
                 start, std::chrono::duration_cast<SimClock::duration>(row.wakeCover));
  const auto framesLater = [&](std::int64_t frames) {
    return std::chrono::duration_cast<SimClock::duration>(frameTime * static_cast<double>(frames));
  };

  std::uint8_t pattern = 0;
  std::vector<std::uint8_t> buffer(4096);
  const auto write = [&](SimTime t, int due) {
    std::fill_n(buffer.begin(), due, pattern);
    pacer.Written(static_cast<int>(line.accept(t, buffer.data(), static_cast<std::uint32_t>(due))));
  };
  struct Click {
    SimTime at;
    std::uint8_t old;
  };
  std::vector<Click> clicks;
  PacedUsbRun run;
  run.depth = pacer.Depth();
  // Patterns go up by one a click, so a frame is old to the one click that
  // left its pattern, if it started after that click.
  std::array<std::size_t, 256> leftBy{};
  const auto count = [&](const Record& record) {
    for (const Frame& frame : record.frames) {
      ++run.frames;
      const std::size_t k = leftBy[frame.byte];
      if (k > 0 && frame.start >= clicks[k - 1].at) ++run.clicks[k - 1].oldFrames;
    }
    run.gaps += static_cast<long>(record.idle.size());
  };

  SimTime t = start;
  SimTime nextClick = start + framesLater(clickGap(random));
  long looks = 0;
  while (run.frames < row.frames) {
    ++looks;
    SimClock::duration late = std::chrono::microseconds(jitter(random));
    if (row.hiccupEvery > 0 && looks % row.hiccupEvery == 0) late += row.hiccup;
    const SimTime look = std::max(pacer.NextLook(), t) + late;
    if (nextClick < look) {
      // The click reaches the worker at once: it purges, then writes anew.
      t = nextClick;
      line.advance(t);
      const std::uint32_t before = line.outQueue();
      line.clear(t);
      pacer.Purged(before, line.outQueue());
      clicks.push_back({t, pattern});
      run.clicks.push_back({0, pacer.Learning(t)});
      leftBy[pattern] = clicks.size();
      ++pattern;
      nextClick = t + framesLater(clickGap(random));
    } else {
      t = look;
      line.advance(t);
    }
    write(t, pacer.FramesDue(t, line.outQueue()));
    if (looks % 4096 == 0) count(line.take(t));
  }
  count(line.take(t));
  run.wakesPerSecond = static_cast<double>(looks) / std::chrono::duration<double>(t - start).count();
  return run;
}

}  // namespace talmir::bench
