#include "settings/divisor_editor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "generator/gen_state.h"
#include "generator/messages.h"
#include "line/pulse_count.h"
#include "line/readout.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"
#include "generator/int_text.h"
#include "settings/step_text.h"

namespace talmir::settings {

namespace {

using generator::StrToInt;
using generator::StrToIntDef;

constexpr const char* kLowestText = "00001";
const std::string kHighestText = std::to_string(platform::kDivisorMax);

}  // namespace

DivisorEditor::DivisorEditor(DivisorWindow& window, generator::GenerationControl& generation,
                             generator::WorkerControl& worker)
    : window_(window), generation_(generation), worker_(worker) {}

std::optional<std::int32_t> DivisorEditor::Divisor() const {
  const std::optional<std::int32_t> value = StrToInt(window_.divisorText());
  if (!value || *value < 1 || std::cmp_greater(*value, platform::kDivisorMax)) return std::nullopt;
  return value;
}

void DivisorEditor::BaudEditChange() {
  // Each write below runs this handler again, nested, before it returns; the
  // inner run finds a valid text and does everything, port update included,
  // and leaves this one nothing to do.
  const std::uint64_t before = completed_;
  if (StrToIntDef(window_.divisorText(), 0) <= 0) window_.setDivisorText(kLowestText);
  if (completed_ != before) return;
  const std::optional<std::int32_t> value = StrToInt(window_.divisorText());
  // A field that does not take the lower bound is left alone: nothing below
  // may read a text that is no divisor.
  if (!value) return;
  if (std::cmp_greater(*value, platform::kDivisorMax)) window_.setDivisorText(kHighestText);
  if (completed_ != before) return;

  const int pulses = line::PulseCount(generator::Pattern.load());
  const std::optional<std::int32_t> divisor = Divisor();
  if (!divisor) return;
  // A pattern toggle, or a nested run that has already applied this divisor,
  // leaves the port alone: a purge would cut the stream for nothing.
  const bool changed = *divisor != shown_;
  // A new divisor is the user's, and ends a rate of the chip's own; a
  // pattern toggle keeps it.
  if (changed) EndOwnRate();
  shown_ = *divisor;
  if (const std::uint32_t own = window_.ownRateInForce(); own != 0) {
    ShowOwnRate(own);
    ++completed_;
    return;
  }
  window_.setReadout(line::ReadoutText(*divisor, pulses, window_.decimalSeparator(), window_.readoutUnits()));

  if (changed && serial::PortHandle.load() != platform::kNoHandle) ApplyToPort(platform::PortRate::OfDivisor(*divisor));
  // After the port: a driver that has just refused its latch gets the
  // integer rate, and the note says so.
  ShowLineNote();
  ++completed_;
}

void DivisorEditor::ShowLineNote() {
  if (const std::uint32_t own = window_.ownRateInForce(); own != 0) {
    ShowOwnRate(own);
    return;
  }
  const std::optional<std::int32_t> divisor = Divisor();
  if (!divisor) return;
  const std::string port = window_.portName();
  const platform::LineRate rate =
      port.empty() ? platform::LineRate{} : platform::ports().lineRate(port, static_cast<std::uint32_t>(*divisor));
  window_.setLineNote(line::NoteOfLine(port, rate, *divisor, line::PulseCount(generator::Pattern.load())));
}

void DivisorEditor::ShowOwnRate(std::uint32_t rate) {
  const int pulses = line::PulseCount(generator::Pattern.load());
  window_.setReadout(line::ReadoutTextAtRate(rate, pulses, window_.decimalSeparator(), window_.readoutUnits()));
  const std::string port = window_.portName();
  const platform::MadeRate made = port.empty() ? platform::MadeRate{} : platform::ports().ownRate(port, rate);
  const std::string device = port.empty() ? std::string() : platform::ports().lineRate(port, 1).device;
  window_.setLineNote(line::NoteOfOwnRate(port, device, made, rate, pulses));
}

void DivisorEditor::EndOwnRate() {
  if (window_.ownRateInForce() == 0) return;
  // The port still has the own rate: whatever divisor the next run finds is
  // new to it.
  shown_ = 0;
  window_.setOwnRateInForce(0);
}

void DivisorEditor::UseOwnRate(std::uint32_t rate) {
  // Only a divisor other than the one shown now ends the rate.
  if (const std::optional<std::int32_t> divisor = Divisor()) shown_ = *divisor;
  window_.setOwnRateInForce(rate);
  ShowOwnRate(rate);
  if (serial::PortHandle.load() != platform::kNoHandle) ApplyToPort(platform::PortRate::Own(rate));
}

void DivisorEditor::UseDivisor(std::int32_t divisor) {
  EndOwnRate();
  // Whatever the field showed, the run below puts this divisor on the port.
  shown_ = 0;
  const std::uint64_t before = completed_;
  window_.setDivisorText(StepText(divisor));
  // The field showed that text already.
  if (completed_ == before) BaudEditChange();
}

void DivisorEditor::UseRate(const platform::PortRate& rate) {
  if (rate.isOwn()) {
    UseOwnRate(rate.ownRate());
  } else {
    UseDivisor(rate.divisor());
  }
}

void DivisorEditor::ApplyToPort(const platform::PortRate& rate) {
  const generator::WorkerHold held(worker_);
  platform::ports().purge(serial::PortHandle.load(), platform::kPurgeTxClear);
  if (serial::SetRate(rate) == 1) return;
  // The box is modal and the worker stays held while it is up.
  window_.showError(generator::kBadBaudRate, generator::kErrorCaption, {});
  generation_.StopGenBtnClick();
  window_.pressStopButton();
}

void DivisorEditor::Step(bool& allowChange, UpDownDirection direction, std::int32_t step) {
  // Any spinner click is an edit of the divisor, one at a bound too: it puts
  // the divisor back in force, and on the port.
  EndOwnRate();
  const std::uint64_t before = completed_;
  if (direction == UpDownDirection::Up || direction == UpDownDirection::Down) {
    // A field that holds no divisor is not stepped; the run below repairs it.
    if (const std::optional<std::int32_t> divisor = Divisor()) {
      window_.setDivisorText(StepText(direction == UpDownDirection::Up ? *divisor + step : *divisor - step));
    }
  }
  allowChange = false;
  // A step that changed the field has had its run, nested in the write.
  if (completed_ == before) BaudEditChange();
}

void DivisorEditor::UpDown10000ChangingEx(bool& allowChange, UpDownDirection direction) {
  Step(allowChange, direction, 10000);
}
void DivisorEditor::UpDown1000ChangingEx(bool& allowChange, UpDownDirection direction) {
  Step(allowChange, direction, 1000);
}
void DivisorEditor::UpDown100ChangingEx(bool& allowChange, UpDownDirection direction) {
  Step(allowChange, direction, 100);
}
void DivisorEditor::UpDown10ChangingEx(bool& allowChange, UpDownDirection direction) {
  Step(allowChange, direction, 10);
}
void DivisorEditor::UpDown1ChangingEx(bool& allowChange, UpDownDirection direction) {
  Step(allowChange, direction, 1);
}

}  // namespace talmir::settings
