#include "platform/chip_buffer.h"

namespace talmir::platform {

std::uint32_t chipTxBuffer(const DeviceIdentity& device) {
  // FT232R (bcdDevice 0x0600; FTDI's other chips have releases of their
  // own): its data sheet's 128-byte buffer, named RX there after the USB
  // side, takes what the host sends on its way to the transmit register.
  if (device.driver == "ftdi_sio" && device.release >= 0x0600 && device.release < 0x0700) return 128;
  return 0;
}

}  // namespace talmir::platform
