#pragma once
// How a reason is put together from its parts, the same in every language:
// the system's text (or, for a terminal that is no serial line or a path
// that changed, the holder's alone), the holder after it, and the hint on
// the next line. Each language gives its words.

#include <string>

#include "platform/port_refusal.h"

namespace talmir::serial {

struct ReasonWords {
  std::string (*system)(int error);                       // "Device or resource busy"
  std::string (*holder)(const platform::PortRefusal& why);  // "locked by pid 1234 (LCK..ttyUSB0)"
  const char* (*hint)(const platform::PortRefusal& why);    // nullptr when there is nothing to do
};

std::string ComposeReason(const platform::PortRefusal& why, const ReasonWords& words);

}  // namespace talmir::serial
