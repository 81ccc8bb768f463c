#include "cli/progress_line.h"

#include <cstdio>
#include <ostream>

namespace talmir::cli {
namespace {

// Back to the line's start, and from there on erased (VT100, as every
// terminal emulator understands it).
constexpr const char* kRewind = "\r\033[K";

// A time left, rounded up to the tenth that DurationText shows: the line
// is not done while any of it remains.
std::chrono::nanoseconds Up(std::chrono::nanoseconds left) {
  return std::chrono::ceil<std::chrono::duration<long long, std::deci>>(left);
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds time) {
  using namespace std::chrono;
  char text[32];
  const auto tenths = duration_cast<duration<long long, std::deci>>(time).count();
  if (time < minutes(1)) {
    std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
    return text;
  }
  const long long seconds = duration_cast<std::chrono::seconds>(time).count();
  if (time < hours(1)) {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return text;
}

std::string ProgressText(std::string_view port, const generator::SeriesProgress::Reading& reading,
                         std::optional<std::chrono::nanoseconds> streamTime) {
  std::string text(port);
  if (reading.mode == generator::gmSeries) {
    text += ": " + std::to_string(reading.onLine) + "/" + std::to_string(reading.frames) + " frames on the line, " +
            DurationText(Up(reading.left)) + " left";
    return text;
  }
  text += ": streaming " + DurationText(reading.elapsed);
  if (streamTime) {
    const std::chrono::nanoseconds left = *streamTime - reading.elapsed;
    text += ", " + DurationText(Up(left.count() > 0 ? left : std::chrono::nanoseconds::zero())) + " left";
  }
  return text;
}

void ProgressLine::Show(const std::string& text) {
  if (!enabled_) return;
  out_ << kRewind << text << std::flush;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  out_ << kRewind << std::flush;
  shown_ = false;
}

}  // namespace talmir::cli
