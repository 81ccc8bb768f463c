#include "cli/stream_time_check.h"

#include <chrono>
#include <cstdio>

#include "generator/stream_pacer.h"
#include "platform/port_api.h"

namespace talmir::cli {
namespace {

// "0.087 ms", "86.806 ms": a frame's time on the line, in the read-out's unit.
std::string FrameTimeText(std::chrono::nanoseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(time.count()) / 1e6);
  return text;
}

// "0.00008", "2.5", "3": seconds as --seconds gives them, to the nanosecond.
std::string SecondsText(std::chrono::nanoseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(time.count() / 1'000'000'000),
                static_cast<long long>(time.count() % 1'000'000'000));
  std::string seconds = text;
  seconds.erase(seconds.find_last_not_of('0') + 1);
  if (seconds.back() == '.') seconds.pop_back();
  return seconds;
}

}  // namespace

std::string StreamTimeRefusal(const SendCommand& command) {
  if (!command.time) return {};
  platform::PortSettings rate;
  rate.divisor = static_cast<std::uint32_t>(command.rate.divisor());
  if (command.rate.isOwn()) rate = {.baudRate = command.rate.ownRate()};
  const std::chrono::nanoseconds frame = generator::LineTime(1, rate);
  if (*command.time >= frame) return {};
  const std::string at = command.rate.isOwn() ? std::to_string(command.rate.ownRate()) + " baud"
                                              : "divisor " + std::to_string(command.rate.divisor());
  return "--seconds " + SecondsText(*command.time) + " is shorter than one frame at " + at + " (" +
         FrameTimeText(frame) + ")";
}

}  // namespace talmir::cli
