#include "generator/int_text.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace talmir::generator {

std::optional<std::int32_t> StrToInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude one past the int32 range, so that the most
  // negative value still converts and anything longer is caught.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return StrToInt(text).value_or(fallback);
}

std::int32_t StrToIntOrThrow(std::string_view text) {
  const std::optional<std::int32_t> value = StrToInt(text);
  if (!value) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

}  // namespace talmir::generator
