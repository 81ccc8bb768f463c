#include "settings/step_text.h"

#include <cstdio>

namespace talmir::settings {

std::string StepText(std::int32_t value) {
  char buffer[16];
  const int length = std::snprintf(buffer, sizeof buffer, "%05i", value);
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace talmir::settings
