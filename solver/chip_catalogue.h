#pragma once
// The chips a user can plan for without the adapter plugged in: each by a
// short name, with an identity that the rate models take for that chip, as
// if the device were attached.

#include <span>
#include <string>
#include <string_view>

#include "platform/device_identity.h"

namespace talmir::solver {

struct Chip {
  std::string name;                   // "ft232r": what --chip takes
  platform::DeviceIdentity identity;  // as sysfs would describe the chip
};

// Every chip a rate model covers, the PC's 16550 first.
std::span<const Chip> Chips();

// The chip of that name, case aside; nullptr for none.
const Chip* FindChip(std::string_view name);

// "16550, ft8u100ax, ...": the names for a help text.
std::string ChipNames();

}  // namespace talmir::solver
