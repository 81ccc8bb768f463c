#pragma once
// The unit texts of the timing read-out. The Russian ones are the program's
// own; a window in another language gives its translations.

#include <string>

namespace talmir::settings {

struct ReadoutUnits {
  std::string hertz = " Гц / ";     // between the frequency and the period
  std::string milliseconds = " мс";  // after the period
};

}  // namespace talmir::settings
