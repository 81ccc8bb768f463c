#include "generator/generation_control.h"

#include "generator/gen_state.h"
#include "generator/int_text.h"
#include "generator/messages.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"

namespace talmir::generator {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kPurgeAll = platform::kPurgeTxAbort | platform::kPurgeTxClear;

}  // namespace

GenerationControl::GenerationControl(GenerationWindow& window, WorkerControl& worker)
    : window_(window), worker_(worker) {}

void GenerationControl::PurgeOutput() {
  // A port change that failed to open the new port leaves none to purge.
  const platform::Handle port = serial::PortHandle.load();
  if (port != platform::kNoHandle) platform::ports().purge(port, kPurgeAll);
}

int GenerationControl::SetDivisorRate() {
  return serial::SetBaud(kBaudBase / StrToIntOrThrow(window_.divisorText()));
}

void GenerationControl::BeginRun(int seriesFrames) {
  running_ = ++lastRun_;
  worker_.BeginRun(running_, seriesFrames);
}

bool GenerationControl::PreparePort() {
  const std::int32_t mode = GenMode.load();
  if (mode != gmIdle) {
    window_.pressModeButton(mode);
    return false;
  }
  if (serial::OpenPort(window_.portName()) == 0) {
    window_.showError(kCantOpenPort, kErrorCaption);
    window_.pressModeButton(gmIdle);
    return false;
  }
  if (SetDivisorRate() == 0) {
    window_.showError(kBadBaudRate, kErrorCaption);
    window_.pressModeButton(gmIdle);
    return false;
  }
  if (window_.dtrTicked()) serial::SetDTR(); else serial::ClrDTR();
  if (window_.rtsTicked()) serial::SetRTS(); else serial::ClrRTS();
  return true;
}

bool GenerationControl::WaitSingleFrameTaken() {
  const Clock::time_point deadline = Clock::now() + singleFrameLimit_;
  platform::PortStatus status;
  // No pause between the polls: the byte takes one frame time at most when
  // the port sends, and the window waits for it anyway.
  while (platform::ports().status(serial::PortHandle.load(), status)) {
    if (!status.txCharWaiting) return true;
    if (Clock::now() >= deadline) return false;
  }
  return false;
}

void GenerationControl::SingleGenBtnClick() {
  if (!PreparePort()) return;
  window_.setToolPanelEnabled(false);
  GenMode = gmSingle;
  PurgeOutput();
  platform::ports().transmitChar(serial::PortHandle.load(), Pattern.load());
  const bool sent = WaitSingleFrameTaken();
  if (!sent) PurgeOutput();  // the byte that never left must not go out later
  GenMode = gmIdle;
  window_.setToolPanelEnabled(true);
  if (!sent) {
    // As a start refused at the baud rate: idle, Stop pressed, port open.
    window_.showError(kPortDoesNotSend, kErrorCaption);
    window_.pressModeButton(gmIdle);
  }
}

void GenerationControl::ContGenBtnClick() {
  if (!PreparePort()) return;
  BeginRun(0);
  GenMode = gmContinuous;
}

void GenerationControl::SeriesGenBtnClick() {
  if (StrToIntDef(window_.seriesText(), 0) == 0) {
    window_.selectAndFocusSeries();
    window_.pressModeButton(gmIdle);
    return;
  }
  if (!PreparePort()) return;
  BeginRun(window_.seriesPosition());
  window_.setToolPanelEnabled(false);
  GenMode = gmSeries;
}

void GenerationControl::StopGenBtnClick() {
  if (GenMode.load() == gmIdle) return;
  GenMode = gmIdle;
  running_ = 0;
  {
    // The worker is held while the port goes away, so it cannot start a call
    // on the handle being closed.
    const WorkerHold held(worker_);
    PurgeOutput();
    serial::ClosePort();
  }
  window_.pressModeButton(gmIdle);
  window_.setToolPanelEnabled(true);
}

void GenerationControl::GenPortChange() {
  if (serial::PortHandle.load() == platform::kNoHandle) return;
  const WorkerHold held(worker_);
  PurgeOutput();
  std::string_view failure;
  if (serial::OpenPort(window_.portName()) == 0) {
    failure = kCantOpenPort;
  } else if (SetDivisorRate() == 0) {
    failure = kBadBaudRate;
  }
  if (failure.empty()) return;
  window_.showError(failure, kErrorCaption);
  StopGenBtnClick();
  window_.pressModeButton(gmIdle);
}

void GenerationControl::DTRCheckBoxClick() {
  if (serial::PortHandle.load() == platform::kNoHandle) return;
  if (window_.dtrTicked()) serial::SetDTR(); else serial::ClrDTR();
}

void GenerationControl::RTSCheckBoxClick() {
  if (serial::PortHandle.load() == platform::kNoHandle) return;
  if (window_.rtsTicked()) serial::SetRTS(); else serial::ClrRTS();
}

void GenerationControl::SeriesDone(std::uint64_t run) {
  if (run != running_) return;
  StopGenBtnClick();
}

void GenerationControl::PortFailed(std::uint64_t run) {
  if (run != running_) return;
  StopGenBtnClick();
  window_.showError(kPortWriteFailed, kErrorCaption);
}

}  // namespace talmir::generator
