#pragma once
// The identities of the two devices the tests of rates and buffers keep
// coming back to, as the port layer reads them from sysfs.

#include <cstdint>

#include "platform/device_identity.h"

namespace talmir::testsupport {

// An FTDI FT232R (0403:6001) behind ftdi_sio; `release` tells its kin apart.
inline platform::DeviceIdentity Ft232r(std::uint16_t release = 0x0600) {
  platform::DeviceIdentity id;
  id.driver = "ftdi_sio";
  id.vendor = 0x0403;
  id.product = 0x6001;
  id.release = release;
  return id;
}

// A PC's 16550 behind serial8250, its clock 1.8432 MHz.
inline platform::DeviceIdentity Uart() {
  platform::DeviceIdentity id;
  id.driver = "serial8250";
  id.uartClock = 1843200;
  return id;
}

}  // namespace talmir::testsupport
