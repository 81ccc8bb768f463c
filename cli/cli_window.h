#pragma once
// The window as generation control sees it, made of the command line: the
// fields hold the options, an error box is a line on standard error, and a
// handler's wait runs the command line's main loop.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/main_loop.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "generator/generation_window.h"

namespace talmir::cli {

class CliWindow final : public generator::GenerationWindow {
 public:
  // An error erases `progress` before its line.
  CliWindow(const SendCommand& command, MainLoop& loop, std::ostream& err, ProgressLine& progress);

  std::string portName() const override { return command_.port; }
  platform::PortRate rateInForce() const override { return command_.rate; }
  std::string seriesText() const override { return std::to_string(command_.series); }
  bool dtrTicked() const override { return command_.dtr; }
  bool rtsTicked() const override { return command_.rts; }
  // The command line shows no buttons and has no settings to lock: its
  // options are read once, and the run's end is its exit status.
  void pressModeButton(std::int32_t) override {}
  void setToolPanelEnabled(bool) override {}
  // The parser has refused every series length the handler would.
  void selectAndFocusSeries() override {}
  // "talmir-cli: COM3: Can`t open port: Device or resource busy. Another
  // program has the port open." on one line.
  // The first error's kind is the run's exit status.
  void showError(generator::ErrorKind kind, std::string_view text, std::string_view caption,
                 std::string_view detail) override;
  // Runs the main loop for `period`; false once a signal has asked to stop.
  bool keepAlive(std::chrono::milliseconds period) override;

  // The exit status the first error shown calls for; kExitSent while none.
  int failure() const { return failure_; }

 private:
  const SendCommand& command_;
  MainLoop& loop_;
  std::ostream& err_;
  ProgressLine& progress_;
  int failure_ = kExitSent;
};

}  // namespace talmir::cli
