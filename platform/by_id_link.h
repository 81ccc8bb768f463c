#pragma once
// The link udev makes for a serial device in /dev/serial/by-id, named after
// its hardware and serial number: the name that stays the same whichever
// ttyUSBn the device gets when it is plugged in.

#include <string>

namespace talmir::platform {

// The link in `byIdDir` that leads to the device `path` leads to (the first
// by name where there are several); empty when none does, or the folder is
// missing (no USB adapter plugged in since boot). Opens nothing.
std::string byIdLink(const std::string& path, const std::string& byIdDir = "/dev/serial/by-id");

}  // namespace talmir::platform
