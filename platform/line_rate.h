#pragma once
// What the line of a port carries when the port is set to 115200 / divisor.
//
// A 16550-class UART is set through its own divisor latch where the driver
// lets the layer load it (see uart_info.h): its line then carries 115200 /
// divisor exactly. Every other device is asked for the integer rate, and
// makes of it what its clock allows (rate_model.h).

#include <cstdint>
#include <string>

#include "platform/device_identity.h"
#include "platform/rate_model.h"

namespace talmir::platform {

// The rate at divisor 1: a PC UART's clock base.
inline constexpr std::uint32_t kDivisorBase = 115200;
// The highest divisor the program sets: the window's field holds 1..65535.
inline constexpr std::uint32_t kDivisorMax = 65535;

// The latch value that makes `base` / latch exactly kDivisorBase / `divisor`:
// divisor × base / 115200; 0 when `base` is no multiple of 115200 or the
// value does not fit the UART's 16-bit latch.
std::uint32_t exactLatch(std::uint32_t base, std::uint32_t divisor);

// The latch the 8250 driver loads for the integer `rate` on a UART of
// `base` (its clock / 16): uartclk / (16 × rate) rounded to nearest, its low
// 16 bits; 0 for a rate the driver does not take.
std::uint32_t latchForRate(std::uint32_t base, std::uint32_t rate);

// Whether the device is a UART whose latch the layer sets itself.
bool setByLatch(const DeviceIdentity& device);

struct LineRate {
  MadeRate made;       // Kind::Unknown when the device does not tell
  std::string device;  // the device's kind ("16550 UART"), empty when unknown
  bool exact = false;  // set by its own latch: the line carries 115200 / divisor
};

// What the rate models need to know of the device a port name stands for,
// looked up once for a search that weighs many rates.
struct PortDevice {
  DeviceIdentity identity;    // empty when the port layer does not know the device
  bool latchRefused = false;  // its UART may not be set through its latch (lineRateOf)
};

// For `device` set to kDivisorBase / `divisor`: exact where its latch can be
// set (`latchRefused` false: the driver has not refused it before), else what
// it makes of the integer rate.
LineRate lineRateOf(const DeviceIdentity& device, bool latchRefused, std::uint32_t divisor);
// The same of a model picked once (RateModel), for a search of many divisors.
LineRate lineRateOf(const RateModel& model, bool latchRefused, std::uint32_t divisor);

// A rate is worth sending unless the device refuses it or comes no closer
// than 5 % to `wanted`; an unknown device gets the benefit of the doubt.
bool withinReach(const MadeRate& made, double wanted);

}  // namespace talmir::platform
