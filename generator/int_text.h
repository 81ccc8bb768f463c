#pragma once
// The two ways the handlers turn a field's text into a number.

#include <string_view>

namespace talmir::generator {

// The whole text as a decimal integer (leading blanks and a sign allowed);
// `fallback` when it is no integer or does not fit in an int.
int IntOrDefault(std::string_view text, int fallback);

// The whole text as a decimal integer. Throws std::invalid_argument when it is
// none: the caller relies on the field always holding a number, so a text
// that is not one is a fault for the application's error box.
int IntOrThrow(std::string_view text);

}  // namespace talmir::generator
