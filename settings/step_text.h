#pragma once
// A divisor as the spinners write it into the field.

#include <cstdint>
#include <string>

namespace talmir::settings {

// `value` with at least five characters, zero-padded after the sign ("00000",
// "-0005", "75535").
std::string StepText(std::int32_t value);

}  // namespace talmir::settings
