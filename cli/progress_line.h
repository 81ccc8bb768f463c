#pragma once
// The progress of a series or a stream as one line on a terminal, rewritten
// in place (a carriage return, the text, the rest of the line erased) and
// erased at the end.

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "generator/series_progress.h"

namespace talmir::cli {

// "COM3: 1234/9999 frames on the line, 1:04 left" (the time left rounded
// up), or for a stream
// "COM3: streaming 2.5 s, 7.5 s left" (`streamTime`: how long it runs; none
// until a signal: "COM3: streaming 2.5 s").
std::string ProgressText(std::string_view port, const generator::SeriesProgress::Reading& reading,
                         std::optional<std::chrono::nanoseconds> streamTime);

// "0.4 s", "59.9 s", "1:00", "1:02:03", rounded down.
std::string DurationText(std::chrono::nanoseconds time);

class ProgressLine {
 public:
  // Shows nothing unless `enabled` (standard error is a terminal, no --quiet).
  ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
  // Erases the line if shown.
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const std::string& text);
  void Clear();

 private:
  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace talmir::cli
