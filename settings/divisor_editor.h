#pragma once
// The divisor editor: keeps the divisor field a number from 1 to 65535,
// steps it one decimal digit at a time, shows the pulse frequency and frame
// period, and applies a new divisor at once to an open port.

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/generation_control.h"
#include "generator/worker_control.h"
#include "settings/divisor_window.h"

namespace talmir::settings {

enum class UpDownDirection : int { None = 0, Up = 1, Down = 2 };

// Falling edges on the line in one frame of `pattern`: 1..5.
int PulseCount(std::uint8_t pattern);

// "57600,000 Гц / 0,087 мс": the exact frequency and period rounded at the
// third decimal, halves up, with `separator` as the decimal separator.
std::string ReadoutText(int divisor, int pulseCount, std::string_view separator);

class DivisorEditor {
 public:
  DivisorEditor(DivisorWindow& window, generator::GenerationControl& generation,
                generator::WorkerControl& worker);

  // The field's change handler; also run to refresh the read-out.
  void BaudEditChange();

  // The spinners' change requests. `allowChange` is always set to false: the
  // spinners never move, the field does.
  void UpDown10000ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown1000ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown100ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown10ChangingEx(bool& allowChange, UpDownDirection direction);
  void UpDown1ChangingEx(bool& allowChange, UpDownDirection direction);
};

}  // namespace talmir::settings
