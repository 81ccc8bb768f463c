#pragma once
// The divisor editor: keeps the divisor field a number from 1 to 65535,
// steps it one decimal digit at a time, shows the pulse frequency and frame
// period, and applies a new divisor at once to an open port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/generation_control.h"
#include "generator/worker_control.h"
#include "platform/port_rate.h"
#include "settings/divisor_window.h"

namespace talmir::settings {

enum class UpDownDirection : int { None = 0, Up = 1, Down = 2 };

class DivisorEditor {
 public:
  DivisorEditor(DivisorWindow& window, generator::GenerationControl& generation,
                generator::WorkerControl& worker);

  // The field's change handler; also run to refresh the read-out. Brings the
  // text back into 1..65535 ("00001" for no number or one below 1, "65535"
  // above), shows the read-out and, when the divisor differs from the one the
  // last run showed and a port is open, holds the worker, clears the port's
  // pending output and sets it to 115200 / divisor. A change shows one
  // read-out and looks at the line's rate once, whatever bounds it took. A port that
  // refuses the rate gets the "Bad baud rate" box, then Stop. A field that
  // does not take a bound's write ends the run there, with no read-out and no
  // port call. Never throws of its own accord.
  void BaudEditChange();
  // Shows what the selected port's line carries at the divisor and pattern
  // now shown: run by BaudEditChange, and by the window when another port
  // is selected.
  void ShowLineNote();

  // Puts `rate`, a rate of the selected port's chip's own, in force in place
  // of the divisor (the window's setOwnRateInForce): the read-out shows its frequency,
  // the note what the line carries, the field that it is not in force; an
  // open port is set to it at once as for a divisor, with the same "Bad baud
  // rate" box and Stop when it refuses. An edit of the divisor (a change of
  // the field, a spinner) ends it.
  void UseOwnRate(std::uint32_t rate);
  // Writes `divisor` into the field as the spinners do and puts it in force,
  // ending a rate of the chip's own; an open port is set to it even when the
  // field showed that divisor already.
  void UseDivisor(std::int32_t divisor);
  // UseOwnRate or UseDivisor, as `rate` is.
  void UseRate(const platform::PortRate& rate);

  // The spinners' change requests. `allowChange` is always set to false: the
  // spinners never move, the field does.
  void UpDown10000ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown1000ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown100ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown10ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown1ChangingEx(bool& allowChange, UpDownDirection direction);

 private:
  // The field's text as a divisor, nothing when it holds no number from 1 to
  // 65535 (which only a field that did not take a bound's write can show).
  std::optional<std::int32_t> Divisor() const;
  // The open port takes `rate`; on refusal the user is told and generation
  // stops. The worker is held meanwhile.
  void ApplyToPort(const platform::PortRate& rate);
  // The read-out and note of the own rate in force.
  void ShowOwnRate(std::uint32_t rate);
  // Ends the own rate in force, if any: the field is in force again, and the
  // next run puts its divisor on an open port whichever it is.
  void EndOwnRate();
  // One spinner request: Up adds `step`, Down subtracts it.
  void Step(bool& allowChange, UpDownDirection direction, std::int32_t step);

  DivisorWindow& window_;
  generator::GenerationControl& generation_;
  generator::WorkerControl& worker_;
  // The divisor of the last complete run; 0 before the first and once an own
  // rate has ended, when the port has no divisor's rate.
  std::int32_t shown_ = 0;
  // Runs of BaudEditChange that went to the end: a run whose write ran one
  // nested, and a step whose write did, leave the rest to it.
  std::uint64_t completed_ = 0;
};

}  // namespace talmir::settings
