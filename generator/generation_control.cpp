#include "generator/generation_control.h"

#include <cerrno>

#include "generator/gen_state.h"
#include "generator/int_text.h"
#include "generator/messages.h"
#include "generator/stream_pacer.h"
#include "platform/port_api.h"
#include "serial/port_error.h"
#include "serial/serial_port.h"

namespace talmir::generator {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kPurgeAll = platform::kPurgeTxAbort | platform::kPurgeTxClear;
// A frame takes 87 us at 115200 and 33 ms at 300: the single frame's wait
// looks this often, letting the window paint in between.
constexpr std::chrono::milliseconds kSingleFramePoll{1};

}  // namespace

GenerationControl::GenerationControl(GenerationWindow& window, WorkerControl& worker)
    : window_(window), worker_(worker) {
  GenMode = gmIdle;
}

void GenerationControl::PurgeOutput() {
  // A port change that failed to open the new port leaves none to purge.
  const platform::Handle port = serial::PortHandle.load();
  if (port != platform::kNoHandle) platform::ports().purge(port, kPurgeAll);
}

void GenerationControl::BeginRun(std::int32_t mode, int seriesFrames) {
  running_ = ++lastRun_;
  worker_.BeginRun(running_, mode, seriesFrames);
}

void GenerationControl::ApplyLines() {
  if (window_.dtrTicked()) serial::SetDTR(); else serial::ClrDTR();
  if (window_.rtsTicked()) serial::SetRTS(); else serial::ClrRTS();
}

bool GenerationControl::PreparePort() {
  const std::int32_t mode = GenMode.load();
  if (mode != gmIdle) {
    window_.pressModeButton(mode);
    return false;
  }
  if (serial::OpenPort(window_.portName()) == 0) {
    window_.showError(ErrorKind::PortRefused, kCantOpenPort, kErrorCaption,
                      serial::ReasonText(serial::Opening().refusal));
    window_.pressModeButton(gmIdle);
    return false;
  }
  if (serial::SetRate(window_.rateInForce()) == 0) {
    window_.showError(ErrorKind::PortRefused, kBadBaudRate, kErrorCaption, {});
    window_.pressModeButton(gmIdle);
    return false;
  }
  ApplyLines();
  return true;
}

GenerationControl::SingleFrame GenerationControl::WaitSingleFrameLeft() {
  // The frame's own time counts on top of the limit: at the slowest rates it
  // takes seconds.
  const Clock::time_point deadline = Clock::now() + singleFrameLimit_ + LineTime(1, serial::PortDCB);
  for (;;) {
    platform::PortStatus status;
    if (!platform::ports().status(serial::PortHandle.load(), status)) return SingleFrame::Stuck;
    if (!status.txCharWaiting && status.txEmpty) return SingleFrame::Left;
    if (Clock::now() >= deadline) return SingleFrame::Stuck;
    if (!window_.keepAlive(kSingleFramePoll)) return SingleFrame::Closing;
  }
}

void GenerationControl::SingleGenBtnClick() {
  if (!PreparePort()) return;
  window_.setToolPanelEnabled(false);
  GenMode = gmSingle;
  PurgeOutput();
  platform::ports().transmitChar(serial::PortHandle.load(), Pattern.load());
  const SingleFrame frame = WaitSingleFrameLeft();
  if (frame == SingleFrame::Left) {
    frameSettled_ = Clock::now() + LineTime(1, serial::PortDCB) + kSettle;
  } else {
    PurgeOutput();  // a byte that never left must not go out later
  }
  GenMode = gmIdle;
  window_.setToolPanelEnabled(true);
  if (frame == SingleFrame::Stuck) {
    // As a start refused at the baud rate: idle, Stop pressed, port open.
    window_.showError(ErrorKind::PortStopped, kPortDoesNotSend, kErrorCaption, {});
    window_.pressModeButton(gmIdle);
  }
}

void GenerationControl::ContGenBtnClick() {
  if (!PreparePort()) return;
  BeginRun(gmContinuous, 0);
  GenMode = gmContinuous;
}

void GenerationControl::SeriesGenBtnClick() {
  // The number in the field is the number sent; one the series cannot send
  // (0, negative, no number) points the user at the field and leaves a
  // running mode, and its button, as they are.
  const std::int32_t frames = StrToIntDef(window_.seriesText(), 0);
  if (frames < 1 || frames > kMaxSeries) {
    window_.selectAndFocusSeries();
    window_.pressModeButton(GenMode.load());
    return;
  }
  if (!PreparePort()) return;
  BeginRun(gmSeries, frames);
  window_.setToolPanelEnabled(false);
  GenMode = gmSeries;
}

void GenerationControl::StopGenBtnClick() { EndGeneration(true); }

void GenerationControl::EndGeneration(bool purge) {
  if (GenMode.load() == gmIdle) return;
  GenMode = gmIdle;
  running_ = 0;
  worker_.EndRun();
  // At once, before the worker has even parked: what the driver holds past
  // this purge (the UART's FIFO) is all that still reaches the line.
  if (purge) PurgeOutput();
  {
    // The worker is held while the port goes away, so it cannot start a call
    // on the handle being closed.
    const WorkerHold held(worker_);
    serial::ClosePort();
  }
  window_.pressModeButton(gmIdle);
  window_.setToolPanelEnabled(true);
}

void GenerationControl::CloseLeftOpen() {
  if (GenMode.load() != gmIdle || serial::PortHandle.load() == platform::kNoHandle) return;
  while (Clock::now() < frameSettled_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(frameSettled_ - Clock::now());
    if (!window_.keepAlive(left)) break;
  }
  PurgeOutput();
  const WorkerHold held(worker_);
  serial::ClosePort();
}

void GenerationControl::GenPortChange() {
  if (serial::PortHandle.load() == platform::kNoHandle) return;
  const WorkerHold held(worker_);
  PurgeOutput();
  std::string_view failure;
  std::string detail;
  if (serial::OpenPort(window_.portName()) == 0) {
    failure = kCantOpenPort;
    detail = serial::ReasonText(serial::Opening().refusal);
  } else if (serial::SetRate(window_.rateInForce()) == 0) {
    failure = kBadBaudRate;
  }
  if (failure.empty()) {
    // Opening a port raises both lines: the boxes say what they must be.
    ApplyLines();
    return;
  }
  window_.showError(ErrorKind::PortRefused, failure, kErrorCaption, detail);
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
  // The worker saw the transmitter empty: the series has left whole.
  EndGeneration(false);
}

void GenerationControl::PortFailed(std::uint64_t run) {
  if (run != running_) return;
  EndDeadPort(platform::ports().failure(serial::PortHandle.load()));
}

void GenerationControl::EndDeadPort(int reason) {
  // Read before Stop closes the port, which takes the reason with it.
  const std::string detail = serial::PortErrorText(reason);
  StopGenBtnClick();
  window_.showError(ErrorKind::PortStopped, kPortWriteFailed, kErrorCaption, detail);
}

void GenerationControl::PortDevicesChanged() {
  const platform::Handle port = serial::PortHandle.load();
  if (port == platform::kNoHandle || platform::ports().present(port)) return;
  if (running_ != 0) {
    // A port whose device is gone may not have failed a call yet.
    const int reason = platform::ports().failure(port);
    EndDeadPort(reason != 0 ? reason : ENODEV);
    return;
  }
  // Held as Stop holds it, though no run is going: the close must not meet
  // a call of the worker's.
  const WorkerHold held(worker_);
  serial::ClosePort();
}

}  // namespace talmir::generator
