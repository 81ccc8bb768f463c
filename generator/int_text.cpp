#include "generator/int_text.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

namespace talmir::generator {
namespace {

std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // from_chars takes a minus but no plus.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

int IntOrDefault(std::string_view text, int fallback) {
  return ParseInt(text).value_or(fallback);
}

int IntOrThrow(std::string_view text) {
  const std::optional<int> value = ParseInt(text);
  if (!value) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

}  // namespace talmir::generator
