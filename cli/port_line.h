#pragma once

#include <string>

#include "platform/device_identity.h"
#include "serial/port_listing.h"

namespace talmir::cli {

// A port of the list as one line, its fields after tabs: the name, the
// device, then where there are ones the device's /dev/serial/by-id link and
// its USB vendor:product in hex ("COM3<TAB>/dev/ttyUSB0 - FT232R USB
// UART<TAB>/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0<TAB>0403:6001").
std::string PortLine(const serial::ListedPort& port, const std::string& byId,
                     const platform::DeviceIdentity& identity);

}  // namespace talmir::cli
