#include "cli/cli_window.h"

#include <ostream>

#include "cli/one_line.h"

namespace talmir::cli {

CliWindow::CliWindow(const SendCommand& command, MainLoop& loop, std::ostream& err, ProgressLine& progress)
    : command_(command), loop_(loop), err_(err), progress_(progress) {}

void CliWindow::showError(generator::ErrorKind kind, std::string_view text, std::string_view,
                          std::string_view detail) {
  progress_.Clear();
  err_ << "talmir-cli: " << command_.port << ": " << text;
  if (!detail.empty()) err_ << ": " << OneLine(detail);
  err_ << std::endl;
  if (failure_ != kExitSent) return;
  failure_ = kind == generator::ErrorKind::PortStopped ? kExitPortStopped : kExitPortRefused;
}

bool CliWindow::keepAlive(std::chrono::milliseconds period) {
  loop_.RunUntil(MainLoop::Clock::now() + period);
  return loop_.signal() == 0;
}

}  // namespace talmir::cli
