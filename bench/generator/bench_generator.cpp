// Figures of the worker on a pseudo-terminal whose far end is paced like a
// serial line: idle gaps in the stream, how fast a new pattern and a Stop
// reach the line, the start latency, what series send, and the CPU time the
// stream costs at 115200.
//
// Run: TALMIR_PORTS= build/<dir>/bench/generator/talmir_bench_generator
// (about 40 s; it maps its own pseudo-terminal and opens no serial device)

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/generator/line_simulator.h"
#include "generator/gen_state.h"
#include "generator_rig.h"
#include "serial/serial_port.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace talmir;
using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using Record = bench::LineSimulator::Record;

struct Rate {
  std::uint32_t baud;
  const char* divisor;
  long streamFrames;
  bool longSeries;  // run the 9999-frame series (takes 333 s at 300 baud)
};

const Rate kRates[] = {
    {115200, "00001", 100000, true},
    {9600, "00012", 5000, true},
    {300, "00384", 150, false},
};

constexpr int kPatternChanges = 5;

double Millis(Clock::duration d) { return duration<double, std::milli>(d).count(); }

std::chrono::nanoseconds CpuOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct StreamFigures {
  double startMs = 0;
  long frames = 0;
  long gaps = 0;
  long gapsOnTime = 0;  // of which the simulator came to the slot on time
  long oldAfterChange = 0;  // worst of the changes
  long afterStop = 0;
  double simLateMs = 0;
  double cpuPerSecondMs = 0;  // generator's CPU (process minus simulator) per second
  double mainPerSecondMs = 0;  // of which the main thread's
  double processPerSecondMs = 0;  // the whole process, simulator included
};

class Bench : private gentest::GeneratorRig {
 public:
  Bench() {
    const int flags = fcntl(pty_.masterFd(), F_GETFL);
    fcntl(pty_.masterFd(), F_SETFL, flags | O_NONBLOCK);
  }

  // Done while the pseudo-terminal's port layer is still installed.
  ~Bench() { Shut(); }

  StreamFigures Stream(const Rate& rate);
  long Series(const Rate& rate, int frames);

 private:
  // Waits until the line has been quiet for a while (the tail after Stop).
  void AwaitQuiet(std::uint32_t baud) {
    const auto quiet = std::max<Clock::duration>(std::chrono::milliseconds(200),
                                                 std::chrono::nanoseconds(20LL * 10'000'000'000LL / baud));
    for (;;) {
      const Clock::time_point last = sim_.LastFrame();
      std::this_thread::sleep_for(quiet);
      if (sim_.LastFrame() == last) return;
    }
  }

  testsupport::PtyPair pty_;
  testsupport::PortsEnv env_{testsupport::mapItem("COM3", pty_.slavePath())};
  bench::LineSimulator sim_{pty_.masterFd(), [this] { return pty_.masterBaud(); }};
};

StreamFigures Bench::Stream(const Rate& rate) {
  window.divisor = rate.divisor;
  generator::Pattern = 0x55;
  sim_.Take();
  const auto frameTime = std::chrono::nanoseconds(10'000'000'000LL / rate.baud);
  const Clock::duration length = frameTime * rate.streamFrames;

  const std::chrono::nanoseconds cpu0 = CpuOf(RUSAGE_SELF);
  const std::chrono::nanoseconds main0 = CpuOf(RUSAGE_THREAD);
  const std::chrono::nanoseconds sim0 = sim_.CpuTime();
  const Clock::time_point start = Clock::now();
  control->ContGenBtnClick();
  std::vector<Clock::time_point> changes;
  std::vector<std::uint8_t> oldPattern;
  for (int i = 1; i <= kPatternChanges; ++i) {
    std::this_thread::sleep_until(start + length * i / (kPatternChanges + 1));
    oldPattern.push_back(generator::Pattern.load());
    changes.push_back(Clock::now());
    generator::Pattern = oldPattern.back() == 0x55 ? 0xA5 : 0x55;
  }
  std::this_thread::sleep_until(start + length);
  const Clock::time_point stop = Clock::now();
  control->StopGenBtnClick();
  const std::chrono::nanoseconds cpu1 = CpuOf(RUSAGE_SELF);
  const std::chrono::nanoseconds main1 = CpuOf(RUSAGE_THREAD);
  const std::chrono::nanoseconds sim1 = sim_.CpuTime();
  AwaitQuiet(rate.baud);
  const Record record = sim_.Take();

  StreamFigures f;
  if (record.frames.empty()) return f;
  f.startMs = Millis(record.frames.front().start - start);
  f.frames = static_cast<long>(record.frames.size());
  // A slot the simulator itself came to late points at the whole process (or
  // the machine) standing still, not at the worker alone.
  const auto onTime = std::chrono::nanoseconds(10'000'000'000LL / rate.baud);
  for (const auto& gap : record.gaps) {
    if (gap.slot >= stop) continue;
    ++f.gaps;
    if (gap.late < onTime) ++f.gapsOnTime;
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Clock::time_point until = i + 1 < changes.size() ? changes[i + 1] : stop;
    const long old = std::count_if(record.frames.begin(), record.frames.end(), [&](const auto& fr) {
      return fr.start >= changes[i] && fr.start < until && fr.byte == oldPattern[i];
    });
    f.oldAfterChange = std::max(f.oldAfterChange, old);
  }
  f.afterStop = std::count_if(record.frames.begin(), record.frames.end(),
                              [&](const auto& fr) { return fr.start >= stop; });
  f.simLateMs = Millis(record.latestSlot);
  const double seconds = duration<double>(stop - start).count();
  f.cpuPerSecondMs = duration<double, std::milli>((cpu1 - cpu0) - (sim1 - sim0)).count() / seconds;
  f.mainPerSecondMs = duration<double, std::milli>(main1 - main0).count() / seconds;
  f.processPerSecondMs = duration<double, std::milli>(cpu1 - cpu0).count() / seconds;
  return f;
}

long Bench::Series(const Rate& rate, int frames) {
  window.divisor = rate.divisor;
  window.series = std::to_string(frames);
  window.position = frames;
  sim_.Take();
  control->SeriesGenBtnClick();
  const auto limit = std::chrono::seconds(30) + std::chrono::seconds(10LL * frames / rate.baud);
  queue.pumpUntil([] { return generator::GenMode.load() == generator::gmIdle; },
                   std::chrono::duration_cast<std::chrono::milliseconds>(limit));
  AwaitQuiet(rate.baud);
  return static_cast<long>(sim_.Take().frames.size());
}

}  // namespace

int main() {
  Bench bench;
  std::printf("Generator on a pseudo-terminal paced like a serial line (one frame per 10 bit times)\n");
  std::printf("%-7s %9s %9s %6s %8s %11s %10s %9s %9s %11s %11s\n", "baud", "start ms", "frames", "gaps",
              "on time", "old-pat max", "after Stop", "series 1", "series 2", "series 9999", "sim late ms");
  std::vector<StreamFigures> cpu;
  for (const Rate& rate : kRates) {
    const StreamFigures f = bench.Stream(rate);
    const long s1 = bench.Series(rate, 1);
    const long s2 = bench.Series(rate, 2);
    const std::string s9999 = rate.longSeries ? std::to_string(bench.Series(rate, 9999)) : "skipped";
    std::printf("%-7u %9.3f %9ld %6ld %8ld %11ld %10ld %9ld %9ld %11s %11.3f\n", rate.baud, f.startMs,
                f.frames, f.gaps, f.gapsOnTime, f.oldAfterChange, f.afterStop, s1, s2, s9999.c_str(),
                f.simLateMs);
    std::fflush(stdout);
    cpu.push_back(f);
  }
  std::printf("\nCPU time of the process (less the line simulator's thread) per second of streaming:\n");
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    std::printf("  %6u baud: %7.2f ms/s = %5.2f %% of one core (main thread %.2f ms/s; whole process with"
                " the simulator %.2f ms/s)\n",
                kRates[i].baud, cpu[i].cpuPerSecondMs, cpu[i].cpuPerSecondMs / 10.0, cpu[i].mainPerSecondMs,
                cpu[i].processPerSecondMs);
  }
  std::printf("\ngaps: frame slots during the stream that found no byte waiting (target 0)\n"
              "on time: of those, the slots the simulator itself took less than a frame late\n"
              "old-pat max: frames of the old pattern started after a pattern change, worst of %d (target <= 16)\n"
              "after Stop: frames started after Stop was clicked (target <= 16)\n"
              "start ms: from the click to the first frame (target <= 10)\n"
              "sim late ms: the simulator's worst lateness taking a slot (its own precision)\n"
              "frames: the stream runs 100000 frames at 115200, 5000 at 9600 and 150 at 300 baud;\n"
              "the 9999-frame series is skipped at 300 baud, where it would take 333 s\n",
              kPatternChanges);
  return 0;
}
