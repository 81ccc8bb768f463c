#pragma once
// The values the command line takes, read strictly: each reader returns the
// value, or the words that say what is wrong with the text (without the
// option's name, which the parser puts before them).

#include <chrono>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "platform/port_rate.h"

namespace talmir::cli {

template <typename T>
struct Read {
  std::optional<T> value;  // nothing when the text is refused
  std::string wrong;       // then: what is wrong with it

  static Read Ok(T v) { return {std::move(v), {}}; }
  static Read Wrong(std::string why) { return {std::nullopt, std::move(why)}; }
};

// "COM1".."COM16", as the window lists them (no leading zeros), or a
// device's path from the root ("/dev/ttyUSB0", a /dev/serial/by-id link).
Read<std::string> ReadPortName(std::string_view text);
// A decimal number from `low` to `high`.
Read<int> ReadNumber(std::string_view text, int low, int high);
// The divisor whose rate, 115200 / divisor, is `text` baud exactly; a rate
// that no divisor gives is refused with the divisors nearest to it.
Read<int> ReadBaud(std::string_view text);
// The rate send is asked for: the divisor whose rate is `text` baud
// exactly, else a rate of the chip's own (platform/own_rate.h), up to
// platform::kHighestOwnRate, which only the port can take or refuse.
Read<platform::PortRate> ReadSendBaud(std::string_view text);
// A byte: 0x00..0xFF, or 0..255 in decimal.
Read<std::uint8_t> ReadPattern(std::string_view text);
// The eight data bits as sent, bit 0 (the first after the start bit) on the
// left, as the window draws them: "10101010" is 0x55.
Read<std::uint8_t> ReadBits(std::string_view text);
// "on" or "off".
Read<bool> ReadOnOff(std::string_view text);
// A time in seconds above 0 ("0.5", "3"), at most a day.
Read<std::chrono::nanoseconds> ReadSeconds(std::string_view text);

}  // namespace talmir::cli
