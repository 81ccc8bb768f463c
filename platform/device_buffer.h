#pragma once
// What a device holds past the driver's queue: a UART's FIFO, a USB
// adapter's transmit buffer. The port layer bounds its waits for the
// transmitter by the line time of that buffer, since some drivers never
// report their transmitter empty.

#include <chrono>
#include <cstdint>

#include "platform/device_identity.h"

namespace talmir::platform {

// The transmit buffer of the device in bytes, from its maker's data sheet;
// 4096, more than any listed, for a device of no known family.
std::uint32_t transmitBufferBytes(const DeviceIdentity& device);

// The line time of `frames` 8N1 frames (ten bits each) at `baud`.
std::chrono::nanoseconds framesLineTime(std::uint32_t frames, double baud);

}  // namespace talmir::platform
