#pragma once
// How the test port layers write a line function in their call logs.

#include "platform/port_api.h"

namespace talmir::testsupport {

inline const char* LineName(platform::LineFunction f) {
  switch (f) {
    case platform::LineFunction::SetDtr: return "SetDtr";
    case platform::LineFunction::ClrDtr: return "ClrDtr";
    case platform::LineFunction::SetRts: return "SetRts";
    case platform::LineFunction::ClrRts: return "ClrRts";
  }
  return "?";
}

}  // namespace talmir::testsupport
