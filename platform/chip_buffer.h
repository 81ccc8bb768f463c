#pragma once
// How much a USB serial adapter's chip holds on the way from the bus to its
// transmitter: the output that no purge of the driver reaches. From the
// chips' data sheets; each entry names its chip.

#include <cstdint>

#include "platform/device_identity.h"

namespace talmir::platform {

// The chip's buffer for output, in bytes; 0 for a device that is no USB
// adapter, or whose chip's buffer is not known here.
std::uint32_t chipTxBuffer(const DeviceIdentity& device);

}  // namespace talmir::platform
