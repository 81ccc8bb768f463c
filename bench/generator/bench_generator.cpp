// Figures of the stream as a user meets it: started with its button, the
// pattern changed by clicks on a cell, ended with Stop, on three lines (a
// pseudo-terminal read like a serial line, a simulated 16550A UART, a
// simulated USB adapter), at 115200, 9600 and 300 baud, with the machine idle
// and with two busy processes at normal priority, on lines at 0.97, 1.0 and
// 1.03 times their nominal rate. Then the series, which must send exactly
// their frames.
//
// Run: TALMIR_PORTS= build/<dir>/bench/generator/talmir_bench_generator
// (about 9 minutes; TALMIR_BENCH_QUICK=1 shortens the 10^6-frame rows to
// 10^5). It maps its own pseudo-terminal and opens no serial device.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/generator/bench_lines.h"
#include "bench/generator/busy_load.h"
#include "bench/generator/thread_stats.h"
#include "tests/support/user_path.h"
#include "generator/gen_state.h"

namespace {

using namespace talmir;
using bench::BenchLine;
using bench::Clock;
using std::chrono::duration;

struct Rate {
  std::uint32_t baud;
  const char* divisor;
  Clock::duration length;  // of a stream row
};

const Rate kRates[] = {
    {115200, "00001", std::chrono::seconds(2)},
    {9600, "00012", std::chrono::seconds(3)},
    {300, "00384", std::chrono::seconds(8)},
};
const double kFactors[] = {0.97, 1.0, 1.03};
const BenchLine::Kind kLines[] = {BenchLine::Kind::Pty, BenchLine::Kind::Uart16550, BenchLine::Kind::Usb};

constexpr int kClicks = 5;
constexpr int kLoadProcesses = 2;
constexpr const char* kWorkerName = "talmir-worker";

struct Row {
  long frames = 0;
  long gaps = 0;
  // Frames of the old pattern started after a click, worst of kClicks: from
  // the click, and from the moment its handler had returned.
  long oldMax = 0;
  long oldMaxHandled = 0;
  long afterStop = 0;  // frames started after the Stop click, and after its handler
  long afterStopHandled = 0;
  double startMs = 0;  // from the start click to the first frame
  double workerPct = 0;
  double mainPct = 0;
  double wakesPerSecond = 0;
};

Row Stream(gentest::UserPath& user, BenchLine& line, const Rate& rate, Clock::duration length) {
  user.SetDivisor(rate.divisor);
  generator::Pattern = 0x55;
  line.Take();
  const bench::ThreadStats worker0 = bench::StatsOfThread(kWorkerName);
  const std::chrono::nanoseconds main0 = bench::ThisThreadCpu();
  const Clock::time_point start = Clock::now();
  user.control->ContGenBtnClick();
  std::vector<Clock::time_point> clicks;
  std::vector<Clock::time_point> handled;
  std::vector<std::uint8_t> before;
  for (int i = 1; i <= kClicks; ++i) {
    std::this_thread::sleep_until(start + length * i / (kClicks + 1));
    before.push_back(generator::Pattern.load());
    clicks.push_back(Clock::now());
    user.ClickBit0();
    handled.push_back(Clock::now());
  }
  std::this_thread::sleep_until(start + length);
  const Clock::time_point stop = Clock::now();
  user.control->StopGenBtnClick();
  const Clock::time_point stopped = Clock::now();
  const bench::ThreadStats worker1 = bench::StatsOfThread(kWorkerName);
  const std::chrono::nanoseconds main1 = bench::ThisThreadCpu();
  line.AwaitQuiet();
  const bench::LineRecord record = line.Take();

  Row row;
  if (record.frames.empty()) return row;
  const Clock::time_point first = record.frames.front().start;
  row.startMs = duration<double, std::milli>(first - start).count();
  row.frames = std::count_if(record.frames.begin(), record.frames.end(), [&](const auto& f) { return f.start < stop; });
  row.gaps = std::count_if(record.idle.begin(), record.idle.end(), [&](auto t) { return t > first && t < stop; });
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const Clock::time_point until = i + 1 < clicks.size() ? clicks[i + 1] : stop;
    const auto oldFrom = [&](Clock::time_point from) {
      return std::count_if(record.frames.begin(), record.frames.end(), [&](const auto& f) {
        return f.start >= from && f.start < until && f.byte == before[i];
      });
    };
    row.oldMax = std::max(row.oldMax, oldFrom(clicks[i]));
    row.oldMaxHandled = std::max(row.oldMaxHandled, oldFrom(handled[i]));
  }
  const auto framesFrom = [&](Clock::time_point from) {
    return std::count_if(record.frames.begin(), record.frames.end(), [&](const auto& f) { return f.start >= from; });
  };
  row.afterStop = framesFrom(stop);
  row.afterStopHandled = framesFrom(stopped);
  const double seconds = duration<double>(stop - start).count();
  row.workerPct = duration<double>(worker1.cpu - worker0.cpu).count() / seconds * 100;
  row.mainPct = duration<double>(main1 - main0).count() / seconds * 100;
  row.wakesPerSecond = static_cast<double>(worker1.sleeps - worker0.sleeps) / seconds;
  return row;
}

long Series(gentest::UserPath& user, BenchLine& line, int frames) {
  user.SetDivisor("00001");
  user.window.series = std::to_string(frames);
  line.Take();
  user.control->SeriesGenBtnClick();
  user.queue.pumpUntil([] { return generator::GenMode.load() == generator::gmIdle; }, std::chrono::seconds(30));
  line.AwaitQuiet();
  return static_cast<long>(line.Take().frames.size());
}

const char* WorkerPolicy() {
  // The worker asks for real-time scheduling where the system grants it.
  gentest::UserPath user;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bench::ThreadStats stats = bench::StatsOfThread(kWorkerName);
  if (!stats.found) return "unknown";
  return sched_getscheduler(stats.tid) == SCHED_FIFO ? "SCHED_FIFO (real-time)" : "normal (SCHED_OTHER)";
}

}  // namespace

int main() {
  const bool quick = std::getenv("TALMIR_BENCH_QUICK") != nullptr;
  const std::chrono::nanoseconds wake = bench::WakeCost(std::chrono::microseconds(200), 5000);
  std::printf("Stream through the user's path; worker scheduling: %s; one timed wake-up costs %.1f us here\n",
              WorkerPolicy(), duration<double, std::micro>(wake).count());
  std::printf("%-6s %6s %-4s %6s %8s %5s %8s %7s %10s %8s %8s %7s %6s %7s\n", "line", "baud", "load", "factor",
              "frames", "gaps", "gaps/1e6", "old max", "after Stop", "start ms", "worker%", "main%", "wakes",
              "floor%");
  for (const BenchLine::Kind kind : kLines) {
    std::unique_ptr<BenchLine> line = BenchLine::Make(kind);
    gentest::UserPath user;
    for (const Rate& rate : kRates) {
      for (const bool loaded : {false, true}) {
        for (const double factor : kFactors) {
          line->SetFactor(factor);
          // The headline rows: 10^6 frames on the UART under load.
          const bool headline = kind == BenchLine::Kind::Uart16550 && rate.baud == 115200 && loaded;
          const Clock::duration length =
              headline ? std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                             (quick ? 100'000LL : 1'000'000LL) * 10'000'000'000LL / rate.baud + 100'000'000LL))
                       : rate.length;
          std::optional<bench::BusyLoad> load;
          if (loaded) load.emplace(kLoadProcesses);
          const Row r = Stream(user, *line, rate, length);
          load.reset();
          const double floor = r.wakesPerSecond * duration<double>(wake).count() * 100;
          const std::string old = std::to_string(r.oldMax) + "/" + std::to_string(r.oldMaxHandled);
          const std::string after = std::to_string(r.afterStop) + "/" + std::to_string(r.afterStopHandled);
          std::printf("%-6s %6u %-4s %6.2f %8ld %5ld %8.1f %7s %10s %8.3f %8.3f %7.3f %6.0f %7.3f\n",
                      BenchLine::Name(kind), rate.baud, loaded ? "busy" : "idle", factor, r.frames, r.gaps,
                      r.frames > 0 ? static_cast<double>(r.gaps) * 1e6 / static_cast<double>(r.frames) : 0.0, old.c_str(),
                      after.c_str(), r.startMs, r.workerPct, r.mainPct, r.wakesPerSecond, floor);
          std::fflush(stdout);
        }
      }
    }
  }

  std::printf("\nSeries at 115200 (frames that reached the line):\n");
  for (const BenchLine::Kind kind : kLines) {
    std::unique_ptr<BenchLine> line = BenchLine::Make(kind);
    gentest::UserPath user;
    std::printf("  %-7s", BenchLine::Name(kind));
    for (const int frames : {1, 2, 9999}) std::printf("  series %d: %ld", frames, Series(user, *line, frames));
    std::printf("\n");
  }

  std::printf(
      "\ngaps: idle stretches on the line between the first frame and Stop (target 0)\n"
      "old max: frames of the old pattern that started after a cell click, worst of %d clicks,\n"
      "  counted from the click / from the moment its handler had returned\n"
      "after Stop: frames that started after the Stop click / after its handler had returned\n"
      "  (targets for both: <= 16, the UART's FIFO)\n"
      "start ms: from the start click to the first frame on the line\n"
      "worker%%, main%%: CPU of the worker thread and of the main thread per second of streaming,\n"
      "  in %% of one core (target for the worker on the 16550A at 115200: <= 0.5)\n"
      "wakes, floor%%: the worker's wake-ups per second, and what that many timed wake-ups cost\n"
      "busy: %d processes spinning at normal priority; factor: the line's rate over its nominal rate\n"
      "USB: the adapter's own 256-byte buffer is out of reach of a purge, so a click or a Stop\n"
      "  cannot beat it; a pseudo-terminal cannot take back what reached its far end at all\n",
      kClicks, kLoadProcesses);
  return 0;
}
