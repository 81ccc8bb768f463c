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
#include "settings/divisor_window.h"
#include "settings/readout_units.h"

namespace talmir::settings {

enum class UpDownDirection : int { None = 0, Up = 1, Down = 2 };

// Falling edges on the line in one frame of `pattern`: 1..5.
int PulseCount(std::uint8_t pattern);

// "57600,000 Гц / 0,087 мс": the exact frequency and period rounded at the
// third decimal, halves up, with `separator` as the decimal separator and
// `units` after each number. `divisor` 1..65535, `pulseCount` 1..5.
std::string ReadoutText(int divisor, int pulseCount, std::string_view separator,
                        const ReadoutUnits& units = {});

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
  // The open port takes 115200 / `divisor`; on refusal the user is told and
  // generation stops. The worker is held meanwhile.
  void ApplyToPort(std::int32_t divisor);
  // One spinner request: Up adds `step`, Down subtracts it.
  void Step(bool& allowChange, UpDownDirection direction, std::int32_t step);

  DivisorWindow& window_;
  generator::GenerationControl& generation_;
  generator::WorkerControl& worker_;
  // The divisor of the last complete run; 0 before the first.
  std::int32_t shown_ = 0;
  // Runs of BaudEditChange that went to the end: a run whose write ran one
  // nested, and a step whose write did, leave the rest to it.
  std::uint64_t completed_ = 0;
};

}  // namespace talmir::settings
