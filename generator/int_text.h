#pragma once
// The fields' texts as numbers. A number is an optional sign followed by one
// or more decimal digits and nothing else, within the signed 32-bit range.

#include <cstdint>
#include <optional>
#include <string_view>

namespace talmir::generator {

// The number `text` holds, or nothing when it holds none.
std::optional<std::int32_t> StrToInt(std::string_view text);

// The number `text` holds, or `fallback` when it holds none.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// The number `text` holds. Throws std::invalid_argument when it holds none:
// callers use it on a field that always holds a number, so a text that is
// not one is a fault for the application's error box.
std::int32_t StrToIntOrThrow(std::string_view text);

}  // namespace talmir::generator
