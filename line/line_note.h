#pragma once
// What the selected port's line carries next to what the read-out says: the
// read-out assumes exactly 115200 / divisor baud, which only some devices
// make. The window shows this in the read-out's tooltip and marks the
// read-out when the two differ by more than kMarkPercent.

#include <cstdint>
#include <string>

#include "platform/line_rate.h"

namespace talmir::line {

// A line off the read-out by more than this many percent is worth a mark.
inline constexpr double kMarkPercent = 0.1;

struct LineNote {
  enum class Kind : std::uint8_t {
    None,     // no port selected
    Unknown,  // the device does not tell what it makes
    Made,     // the line's rate is known
    Refused,  // the device cannot come within 5 %: a start is refused
  };
  Kind kind = Kind::None;
  std::string port;    // "COM3"
  std::string device;  // the device's kind ("FTDI FT232R"), may be empty
  bool exact = false;  // set by the UART's own latch: what the read-out says
  // Made, at the rate the chip is handed, which it takes but makes in a way
  // no published rule tells: `baud` is that rate, not vouched for.
  bool nominal = false;
  double baud = 0;     // Made: the line's rate
  // Made: the line's pulse frequency, Hz; a frame lasts nine bit-times and
  // the stop bit, which some chips hold longer than one at high rates.
  double frequency = 0;
  // Made, on a chip of two kinds sysfs does not tell apart (CH340/CH341):
  // what the other kind's line carries; 0 where every kind makes `baud`.
  double otherBaud = 0;
  double otherFrequency = 0;
  // Made: the stop bit in bit-times, above 1 where the chip holds it longer.
  double stopBits = 1;
  double offPercent = 0;  // Made: (line - read-out) / read-out, in percent
  bool marked = false;    // Made and off by more than kMarkPercent, or Refused
  // A rate of the chip's own in force, which the read-out then assumes in
  // place of 115200 / divisor; 0 for none.
  std::uint32_t ownRate = 0;
};

// The note for `port` (empty: none selected) whose line carries `rate` at
// `divisor`, for a frame with `pulseCount` falling edges.
LineNote NoteOfLine(const std::string& port, const platform::LineRate& rate, int divisor, int pulseCount);
// The note for `port`, a `device` that makes `made` of `ownRate`, a rate of
// its own in force (platform/own_rate.h); Refused where the port would not
// take it.
LineNote NoteOfOwnRate(const std::string& port, const std::string& device, const platform::MadeRate& made,
                       std::uint32_t ownRate, int pulseCount);

}  // namespace talmir::line
