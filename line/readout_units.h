#pragma once
// The unit texts of the timing read-out. The Russian ones are the program's
// own, the English ones its translation.

#include <string>

#include "platform/language.h"

namespace talmir::line {

struct ReadoutUnits {
  std::string hertz = " Гц / ";     // between the frequency and the period
  std::string milliseconds = " мс";  // after the period
};

// The units in `language`: the window's and the command line's alike.
inline ReadoutUnits ReadoutUnitsIn(platform::Language language) {
  if (language == platform::Language::English) return {" Hz / ", " ms"};
  return {};
}

}  // namespace talmir::line
