#pragma once
// What a serial device's hardware is, read without opening it (from sysfs on
// Linux, from the configuration manager on Windows): the rate models
// (rate_model.h) tell from this what rate the line will carry.

#include <cstdint>
#include <string>

namespace talmir::platform {

struct DeviceIdentity {
  std::string driver;           // the tty's device's driver in sysfs ("serial8250", "ftdi_sio", "cp210x", "ch341-uart", "pl2303", ...); empty when none
  std::uint16_t vendor = 0;     // USB idVendor/idProduct/bcdDevice of the USB device above it, 0 when not USB
  std::uint16_t product = 0;
  std::uint16_t release = 0;    // bcdDevice: tells FTDI chip types apart
  std::string productName;      // USB iProduct string ("CP2102N USB to UART Bridge Controller"), may tell variants apart
  std::uint32_t uartClock = 0;  // the 8250's sysfs `uartclk`, 0 when absent
  // What tells PL2303 types apart besides bcdDevice, as its driver does:
  std::uint16_t usbVersion = 0;     // bcdUSB (sysfs `version`, " 2.00" is 0x0200), 0 when not USB
  std::uint8_t deviceClass = 0;     // bDeviceClass
  std::uint8_t maxPacketSize0 = 0;  // bMaxPacketSize0, 0 when not USB
};

// The identity of tty `ttyName` ("ttyUSB0") under `sysfsTty` (normally
// /sys/class/tty). The driver is that of the tty's device; where the device
// is a serial-core port (bus `serial-base`, drivers "port" and "ctrl", newer
// kernels) it is that of the hardware the port sits on ("serial8250", or
// "serial" for the 8250's PNP and PCI glue). Fields sysfs does not give stay
// empty or 0.
// On Windows `ttyName` is the COM name ("COM3"), `sysfsTty` unused, and the
// fields are those usb_hardware_id.h gives.
DeviceIdentity identifyDevice(const std::string& sysfsTty, const std::string& ttyName);

// The identity of the device at `path`, a port layer's device path
// ("/dev/serial/by-id/...", "\\.\COM3"); empty for one the system does not
// describe (a pseudo-terminal).
DeviceIdentity identifyDeviceAt(const std::string& path);

}  // namespace talmir::platform
