#pragma once
// What a Windows hardware id says of a USB serial device, read without
// Windows so that it is tested everywhere: "USB\VID_0403&PID_6001&REV_0600"
// (the USB device), "FTDIBUS\COMPORT&VID_0403&PID_6001" (FTDI's driver names
// the port it makes so, without the release). The fields come in this order,
// four hex digits each, separated by '&'; the letters in either case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device_identity.h"

namespace talmir::platform {

struct UsbHardwareId {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::optional<std::uint16_t> release;  // REV_xxxx, bcdDevice; absent from many ids

  friend bool operator==(const UsbHardwareId&, const UsbHardwareId&) = default;
};

// The ids in `id`; nothing for an id with no VID_ and PID_ fields of four hex
// digits each (a non-USB port: "ACPI\PNP0501"), or a REV_ field that is not
// one.
std::optional<UsbHardwareId> parseUsbHardwareId(std::string_view id);

// The identity the rate models take (rate_model.h) for a USB device of these
// ids and bus-reported product string, with `driver` the family's Linux
// driver name that the models know it by. A chip whose rate its host driver
// computes is known only where Windows gives what the models need to tell
// its types apart: FTDI only with its release; PL2303 never (its types
// differ by bcdUSB and bMaxPacketSize0, which no hardware id carries).
DeviceIdentity identityOfUsb(const UsbHardwareId& ids, std::string productName);

}  // namespace talmir::platform
