#pragma once
// The divisor field's text as a number, and a number as the field's text.
// A number is an optional sign followed by one or more decimal digits and
// nothing else, within the signed 32-bit range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talmir::settings {

// The number `text` holds, or nothing when it holds none.
std::optional<std::int32_t> StrToInt(std::string_view text);

// The number `text` holds, or `fallback` when it holds none.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// `value` as the spinners write it: at least five characters, zero-padded
// after the sign ("00000", "-0005", "75535").
std::string StepText(std::int32_t value);

}  // namespace talmir::settings
