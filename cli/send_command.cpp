#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "cli/cli_window.h"
#include "cli/commands.h"
#include "cli/main_loop.h"
#include "cli/progress_line.h"
#include "cli/stream_time_check.h"
#include "cli/values.h"
#include "generator/gen_state.h"
#include "generator/generator.h"
#include "platform/own_rate.h"
#include "platform/port_api.h"

namespace talmir::cli {
namespace {

using Clock = MainLoop::Clock;
using generator::GenMode;

// How often the progress line is rewritten, and how soon it first shows: a
// short series is over before it would.
constexpr std::chrono::milliseconds kProgressPeriod{100};

// The generator over the command line's window and main loop. The loop
// comes first: the worker's thread must start with the signals blocked. Its
// end is the window's close: Stop, then the worker is held and released.
class Session {
 public:
  Session(const SendCommand& command, std::ostream& err, ProgressLine& progress)
      : window(command, loop, err, progress), core(window, loop.poster()) {}

  MainLoop loop;
  CliWindow window;
  generator::Generator core;
};

// Why the port cannot take the command's own rate, with the nearest rate it
// does take; empty when it takes it. Asked before the port opens.
std::string OwnRateRefusal(const SendCommand& command) {
  platform::PortApi& ports = platform::ports();
  const std::uint32_t rate = command.rate.ownRate();
  if (platform::ownRateTaken(ports.ownRate(command.port, rate), rate)) return {};
  const std::string asked = "--baud " + std::to_string(rate) + ": ";
  const std::uint32_t nearest =
      platform::nearestOwnRate([&](std::uint32_t r) { return ports.ownRate(command.port, r); }, rate);
  if (nearest == 0) {
    const std::string nearestDivisor = rate <= platform::kDivisorBase
                                           ? ReadBaud(std::to_string(rate)).wrong
                                           : "the fastest: 1 (115200 baud)";
    return asked + command.port + " takes 115200 / divisor only; " + nearestDivisor;
  }
  const std::string device = ports.lineRate(command.port, 1).device;
  return asked + command.port + (device.empty() ? "" : " (" + device + ")") +
         " does not make that rate; the nearest it makes: " + std::to_string(nearest) + " baud";
}

void Start(generator::GenerationControl& generation, SendCommand::Mode mode) {
  switch (mode) {
    case SendCommand::Mode::Single: generation.SingleGenBtnClick(); break;
    case SendCommand::Mode::Series: generation.SeriesGenBtnClick(); break;
    case SendCommand::Mode::Stream: generation.ContGenBtnClick(); break;
  }
}

}  // namespace

int RunSend(const SendCommand& command, std::ostream& err, bool progress) {
  if (const std::string refusal = StreamTimeRefusal(command); !refusal.empty()) {
    err << "talmir-cli: " << refusal << '\n';
    return kExitUsage;
  }
  if (command.rate.isOwn()) {
    if (const std::string refusal = OwnRateRefusal(command); !refusal.empty()) {
      err << "talmir-cli: " << refusal << '\n';
      return kExitUsage;
    }
  }
  ProgressLine line(err, progress && !command.quiet);
  Session session(command, err, line);
  // The pattern and the rate go in together, before the start: the start
  // puts the rate on the port (CliWindow::rateInForce) with the worker idle.
  generator::Pattern = command.pattern;
  Start(session.core.control(), command.mode);
  const Clock::time_point started = Clock::now();
  // An untimed stream runs until a signal.
  const Clock::time_point end = command.time
                                    ? started + std::chrono::duration_cast<Clock::duration>(*command.time)
                                    : Clock::time_point::max();
  while (GenMode.load() != generator::gmIdle) {
    session.loop.RunUntil(std::min(Clock::now() + kProgressPeriod, end));
    if (session.loop.signal() != 0 || Clock::now() >= end) {
      session.core.control().StopGenBtnClick();
      break;
    }
    if (GenMode.load() != generator::gmIdle)
      line.Show(ProgressText(command.port, session.core.progress().Read(), command.time));
  }
  line.Clear();
  // A single frame leaves its port open, as in the window; the command line
  // ends its session here.
  session.core.control().CloseLeftOpen();
  if (session.window.failure() != kExitSent) return session.window.failure();
  if (session.loop.signal() != 0) return kExitSignalBase + session.loop.signal();
  return kExitSent;
}

}  // namespace talmir::cli
