#include "cli/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "generator/int_text.h"
#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "platform/port_map.h"

namespace talmir::cli {
namespace {

using platform::kDivisorBase;
using platform::kDivisorMax;
constexpr int kMaxPort = 16;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "12 (9600 baud)", the rate with three decimals where it has a fraction.
std::string DivisorAndRate(std::uint32_t divisor) {
  const std::uint64_t thousandths = (2000ULL * kDivisorBase + divisor) / (2ULL * divisor);
  char text[64];
  if (thousandths % 1000 == 0) {
    std::snprintf(text, sizeof text, "%u (%lld baud)", divisor, static_cast<long long>(thousandths / 1000));
  } else {
    std::snprintf(text, sizeof text, "%u (%lld.%03lld baud)", divisor, static_cast<long long>(thousandths / 1000),
                  static_cast<long long>(thousandths % 1000));
  }
  return text;
}

}  // namespace

Read<std::string> ReadPortName(std::string_view text) {
  if (platform::isDevicePath(text)) return Read<std::string>::Ok(std::string(text));
  const std::string_view number = text.substr(std::min<std::size_t>(3, text.size()));
  if (text.substr(0, 3) == "COM" && AllDigits(number) && number[0] != '0' && number.size() <= 2) {
    const int n = generator::StrToIntDef(number, 0);
    if (n >= 1 && n <= kMaxPort) return Read<std::string>::Ok(std::string(text));
  }
  return Read<std::string>::Wrong(std::string(text) + " is no port name (COM1 to COM16, or a device's path)");
}

Read<int> ReadNumber(std::string_view text, int low, int high) {
  const std::optional<std::int32_t> value = AllDigits(text) ? generator::StrToInt(text) : std::nullopt;
  if (!value || *value < low || *value > high)
    return Read<int>::Wrong(std::string(text) + " is no number from " + std::to_string(low) + " to " +
                            std::to_string(high));
  return Read<int>::Ok(*value);
}

Read<int> ReadBaud(std::string_view text) {
  const Read<int> baud = ReadNumber(text, 1, static_cast<int>(kDivisorBase));
  if (!baud.value) return baud;
  const auto rate = static_cast<std::uint32_t>(*baud.value);
  const std::uint32_t below = kDivisorBase / rate;  // the divisor whose rate is at or above
  if (kDivisorBase % rate == 0 && below <= kDivisorMax) return Read<int>::Ok(static_cast<int>(below));
  std::string nearest;
  for (const std::uint32_t divisor : {below, below + 1}) {
    if (divisor < 1 || divisor > kDivisorMax) continue;
    nearest += (nearest.empty() ? "" : " and ") + DivisorAndRate(divisor);
  }
  if (nearest.empty()) nearest = DivisorAndRate(kDivisorMax);
  return Read<int>::Wrong("no divisor gives " + std::string(text) +
                          " baud (115200 / divisor) exactly; the nearest: " + nearest);
}

Read<platform::PortRate> ReadSendBaud(std::string_view text) {
  using platform::PortRate;
  if (const Read<int> divisor = ReadBaud(text); divisor.value)
    return Read<PortRate>::Ok(PortRate::OfDivisor(*divisor.value));
  const Read<int> rate = ReadNumber(text, 1, static_cast<int>(platform::kHighestOwnRate));
  if (!rate.value) return Read<PortRate>::Wrong(rate.wrong);
  return Read<PortRate>::Ok(PortRate::Own(static_cast<std::uint32_t>(*rate.value)));
}

Read<std::uint8_t> ReadPattern(std::string_view text) {
  int value = -1;
  if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") && text.size() <= 4) {
    // Hex digits only: from_chars would take "0x-0" for 0.
    const std::string_view digits = text.substr(2);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  } else if (const Read<int> number = ReadNumber(text, 0, 255); number.value) {
    value = *number.value;
  }
  if (value < 0) return Read<std::uint8_t>::Wrong(std::string(text) + " is no byte (0x00 to 0xFF, or 0 to 255)");
  return Read<std::uint8_t>::Ok(static_cast<std::uint8_t>(value));
}

Read<std::uint8_t> ReadBits(std::string_view text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; }))
    return Read<std::uint8_t>::Wrong(std::string(text) +
                                     " is not eight bits of 0 and 1 (bit 0, sent first, on the left)");
  unsigned value = 0;
  for (std::size_t k = 0; k < 8; ++k) value |= (text[k] == '1' ? 1u : 0u) << k;
  return Read<std::uint8_t>::Ok(static_cast<std::uint8_t>(value));
}

Read<bool> ReadOnOff(std::string_view text) {
  if (text == "on" || text == "off") return Read<bool>::Ok(text == "on");
  return Read<bool>::Wrong(std::string(text) + " is neither on nor off");
}

Read<std::chrono::nanoseconds> ReadSeconds(std::string_view text) {
  constexpr double kDay = 86400;
  double seconds = 0;
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds,
                                            std::chars_format::fixed);
  if (!plain || error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > kDay)
    return Read<std::chrono::nanoseconds>::Wrong(std::string(text) + " is no time in seconds above 0 and at most a day");
  // Rounded, not cut: 0.3 s is 300000000 ns, not the 299999999 that 0.3 * 1e9 falls short of.
  return Read<std::chrono::nanoseconds>::Ok(std::chrono::nanoseconds(std::llround(seconds * 1e9)));
}

}  // namespace talmir::cli
