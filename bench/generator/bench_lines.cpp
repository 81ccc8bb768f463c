#include "bench/generator/bench_lines.h"

#include <fcntl.h>

#include <thread>

#include "bench/generator/line_simulator.h"
#include "platform/port_api.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/program_state.h"
#include "tests/support/sim_uart.h"

namespace talmir::bench {
namespace {

class PtyLine final : public BenchLine {
 public:
  PtyLine() {
    const int flags = fcntl(pty_.masterFd(), F_GETFL);
    fcntl(pty_.masterFd(), F_SETFL, flags | O_NONBLOCK);
  }

  void SetFactor(double factor) override { factor_ = factor; }

  LineRecord Take() override {
    LineSimulator::Record taken = sim_.Take();
    LineRecord record;
    record.frames.reserve(taken.frames.size());
    for (const auto& frame : taken.frames) record.frames.push_back({frame.start, frame.byte});
    // The simulator notes every empty slot; slots one after the other are
    // one idle stretch.
    Clock::time_point last{};
    for (const auto& gap : taken.gaps) {
      if (record.idle.empty() || gap.slot - last > slotTime() * 3 / 2) record.idle.push_back(gap.slot);
      last = gap.slot;
    }
    return record;
  }

  void AwaitQuiet() override {
    const Clock::duration quiet = std::max<Clock::duration>(std::chrono::milliseconds(200), slotTime() * 20);
    for (;;) {
      const Clock::time_point last = sim_.LastFrame();
      std::this_thread::sleep_for(quiet);
      if (sim_.LastFrame() == last) return;
    }
  }

  std::chrono::nanoseconds OwnCpu() const override { return sim_.CpuTime(); }

 private:
  std::uint32_t rate() const { return static_cast<std::uint32_t>(pty_.masterBaud() * factor_); }
  Clock::duration slotTime() const {
    return std::chrono::nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(rate(), 1));
  }

  double factor_ = 1.0;
  testsupport::PtyPair pty_;
  testsupport::PortsEnv env_{testsupport::mapItem("COM3", pty_.slavePath())};
  LineSimulator sim_{pty_.masterFd(), [this] { return rate(); }};
};

class SimulatedLine final : public BenchLine {
 public:
  explicit SimulatedLine(const testsupport::Profile& profile) { sim_.addPort("COM3", profile); }

  void SetFactor(double factor) override { sim_.setRateFactor("COM3", factor); }

  LineRecord Take() override {
    testsupport::Record taken = sim_.take("COM3");
    LineRecord record;
    record.frames.reserve(taken.frames.size());
    for (const auto& frame : taken.frames) record.frames.push_back({frame.start, frame.byte});
    for (const auto& idle : taken.idle) record.idle.push_back(idle.from);
    return record;
  }

  void AwaitQuiet() override {
    // The model knows when its line goes idle; a little more covers a USB
    // transfer still landing.
    std::this_thread::sleep_until(sim_.lineBusyUntil("COM3") + std::chrono::milliseconds(50));
  }

  std::chrono::nanoseconds OwnCpu() const override { return {}; }

 private:
  testsupport::SimUart sim_;
  testsupport::ProgramState state_{&sim_};
};

}  // namespace

std::unique_ptr<BenchLine> BenchLine::Make(Kind kind) {
  switch (kind) {
    case Kind::Pty: return std::make_unique<PtyLine>();
    case Kind::Uart16550: return std::make_unique<SimulatedLine>(testsupport::Profile::uart16550());
    case Kind::Usb: return std::make_unique<SimulatedLine>(testsupport::Profile::usbAdapter());
  }
  return nullptr;
}

const char* BenchLine::Name(Kind kind) {
  switch (kind) {
    case Kind::Pty: return "pty";
    case Kind::Uart16550: return "16550A";
    case Kind::Usb: return "USB";
  }
  return "?";
}

}  // namespace talmir::bench
