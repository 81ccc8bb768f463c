// Breaks in place of frames: the port is opened through the port layer
// alone, with no worker, and held in break by a thread of its own while the
// main thread waits for Stop.
#include <atomic>
#include <chrono>
#include <ostream>
#include <stop_token>
#include <string_view>
#include <thread>

#include "cli/commands.h"
#include "cli/main_loop.h"
#include "cli/one_line.h"
#include "generator/messages.h"
#include "platform/port_api.h"
#include "serial/port_error.h"

namespace talmir::cli {
namespace {

using platform::Handle;
using platform::LineFunction;
using platform::PortApi;

constexpr std::string_view kPortSendsNoBreak = "Port does not send a break";

// How soon the main thread sees that the train is over.
constexpr std::chrono::milliseconds kLookPeriod{10};

// The breaks, each but the last followed by the gap; false at the first
// that the port did not hold whole.
bool SendTrain(PortApi& api, Handle h, const SendCommand& command, int breaks, const std::stop_token& stop) {
  for (int i = 0; i < breaks; ++i) {
    if (!api.sendBreak(h, command.breakLength.value(), stop)) return false;
    if (i + 1 < breaks && !api.watch(h, PortApi::Clock::now() + command.gap, stop)) return false;
  }
  return true;
}

void Report(std::ostream& err, const SendCommand& command, std::string_view text, const std::string& detail) {
  err << "talmir-cli: " << command.port << ": " << text;
  if (!detail.empty()) err << ": " << OneLine(detail);
  err << '\n';
}

}  // namespace

int RunSendBreak(const SendCommand& command, std::ostream& err) {
  // Before the train's thread, which must start with the signals blocked.
  MainLoop loop;
  PortApi& api = platform::ports();
  platform::PortRefusal why;
  const Handle h = api.open(command.port, why);
  if (h == platform::kNoHandle) {
    Report(err, command, generator::kCantOpenPort, serial::ReasonText(why));
    return kExitPortRefused;
  }
  api.escape(h, command.dtr ? LineFunction::SetDtr : LineFunction::ClrDtr);
  api.escape(h, command.rts ? LineFunction::SetRts : LineFunction::ClrRts);
  const int breaks = command.mode == SendCommand::Mode::Series ? command.series : 1;
  std::atomic<bool> over{false};
  bool sent = false;
  {
    std::jthread train([&](std::stop_token stop) {
      sent = SendTrain(api, h, command, breaks, stop);
      over = true;
    });
    while (!over.load() && loop.signal() == 0) loop.RunUntil(MainLoop::Clock::now() + kLookPeriod);
    // Stop ends the break in force at once; the line is idle again when the
    // thread has gone.
  }
  const int failure = api.failure(h);
  api.close(h);
  if (loop.signal() != 0) return kExitSignalBase + loop.signal();
  if (!sent) {
    Report(err, command, kPortSendsNoBreak, serial::PortErrorText(failure));
    return kExitPortStopped;
  }
  return kExitSent;
}

}  // namespace talmir::cli
