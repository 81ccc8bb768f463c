#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/cli_window.h"
#include "cli/commands.h"
#include "cli/main_loop.h"
#include "cli/progress_line.h"
#include "generator/gen_state.h"
#include "generator/gen_thread.h"
#include "generator/generation_control.h"
#include "generator/stream_pacer.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"

namespace talmir::cli {
namespace {

using Clock = MainLoop::Clock;
using generator::GenMode;

// How often the progress line is rewritten, and how soon it first shows: a
// short series is over before it would.
constexpr std::chrono::milliseconds kProgressPeriod{100};

// Generation control over the real worker, wired as the window's program
// wires them. The loop comes first: the worker's thread must start with the
// signals blocked.
class Session {
 public:
  Session(const SendCommand& command, std::ostream& err, ProgressLine& progress)
      : window(command, loop, err, progress),
        worker(loop.poster(), generator::WorkerEvents{[this](std::uint64_t run) { generation.SeriesDone(run); },
                                                      [this](std::uint64_t run) { generation.PortFailed(run); }}),
        generation(window, worker) {}
  // As the window's close: Stop, then the worker is held for good; its
  // release follows.
  ~Session() {
    generation.StopGenBtnClick();
    worker.Suspend();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  MainLoop loop;
  CliWindow window;
  generator::TGenThread worker;
  generator::GenerationControl generation;
};

void Start(generator::GenerationControl& generation, SendCommand::Mode mode) {
  switch (mode) {
    case SendCommand::Mode::Single: generation.SingleGenBtnClick(); break;
    case SendCommand::Mode::Series: generation.SeriesGenBtnClick(); break;
    case SendCommand::Mode::Stream: generation.ContGenBtnClick(); break;
  }
}

// A single frame leaves its port open, as in the window; the command line
// ends its run there, so it closes the port as Stop would, once the frame
// has had its time on the line as a series' last frame has.
void ClosePortLeftOpen(MainLoop& loop, Clock::time_point settled) {
  const platform::Handle port = serial::PortHandle.load();
  if (port == platform::kNoHandle) return;
  loop.RunUntil(settled);
  platform::ports().purge(port, platform::kPurgeTxAbort | platform::kPurgeTxClear);
  serial::ClosePort();
}

}  // namespace

int RunSend(const SendCommand& command, std::ostream& err, bool progress) {
  ProgressLine line(err, progress && !command.quiet);
  Session session(command, err, line);
  generator::Pattern = command.pattern;
  Start(session.generation, command.mode);
  const Clock::time_point started = Clock::now();
  // An untimed stream runs until a signal.
  const Clock::time_point end = command.time
                                    ? started + std::chrono::duration_cast<Clock::duration>(*command.time)
                                    : Clock::time_point::max();
  while (GenMode.load() != generator::gmIdle) {
    session.loop.RunUntil(std::min(Clock::now() + kProgressPeriod, end));
    if (session.loop.signal() != 0 || Clock::now() >= end) {
      session.generation.StopGenBtnClick();
      break;
    }
    if (GenMode.load() != generator::gmIdle)
      line.Show(ProgressText(command.port, session.worker.progress().Read(), command.time));
  }
  line.Clear();
  // A frame that did not leave has been purged already.
  const auto baud = static_cast<std::uint32_t>(generator::kBaudBase / command.divisor);
  const bool sent = session.window.failure() == kExitSent;
  ClosePortLeftOpen(session.loop, sent ? started + generator::LineTime(1, baud) + generator::TGenThread::kSettle
                                       : Clock::now());
  if (session.window.failure() != kExitSent) return session.window.failure();
  if (session.loop.signal() != 0) return kExitSignalBase + session.loop.signal();
  return kExitSent;
}

}  // namespace talmir::cli
