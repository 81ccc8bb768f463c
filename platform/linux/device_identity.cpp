#include "platform/device_identity.h"

#include <filesystem>
#include <limits>

#include "platform/linux/sysfs_scan.h"

namespace fs = std::filesystem;

namespace talmir::platform {
namespace {

// `text` as a number in `base`, 0 when it is none or does not fit `max`.
unsigned long parsed(const std::string& text, int base, unsigned long max) {
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, base);
    return used == text.size() && value <= max ? value : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

template <typename T>
T attribute(const fs::path& file, int base) {
  return static_cast<T>(
      parsed(sysfsAttribute(file.string()), base, std::numeric_limits<T>::max()));
}

std::string linkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  return ec ? std::string() : target.filename().string();
}

// The device whose driver names the hardware: the tty's device, or above the
// serial-core port and controller devices that newer kernels put between the
// tty and the UART's own device.
fs::path hardwareDevice(fs::path dir) {
  for (int level = 0; level < 4 && linkName(dir / "subsystem") == "serial-base"; ++level) {
    dir = dir.parent_path();
  }
  return dir;
}

// bcdUSB as sysfs prints it: "%2x.%02x".
std::uint16_t usbVersion(const fs::path& file) {
  std::string text = sysfsAttribute(file.string());
  text.erase(0, text.find_first_not_of(' '));
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return 0;
  const unsigned long major = parsed(text.substr(0, dot), 16, 0xFF);
  const unsigned long minor = parsed(text.substr(dot + 1), 16, 0xFF);
  return static_cast<std::uint16_t>(major << 8 | minor);
}

}  // namespace

DeviceIdentity identifyDevice(const std::string& sysfsTty, const std::string& ttyName) {
  DeviceIdentity identity;
  const fs::path tty = fs::path(sysfsTty) / ttyName;
  std::error_code ec;
  const fs::path device = fs::canonical(tty / "device", ec);
  if (ec) return identity;

  identity.driver = linkName(hardwareDevice(device) / "driver");
  identity.uartClock = attribute<std::uint32_t>(tty / "uartclk", 10);

  const std::string usb = usbDeviceDir(sysfsTty, ttyName);
  if (usb.empty()) return identity;
  const fs::path dir(usb);
  identity.vendor = attribute<std::uint16_t>(dir / "idVendor", 16);
  identity.product = attribute<std::uint16_t>(dir / "idProduct", 16);
  identity.release = attribute<std::uint16_t>(dir / "bcdDevice", 16);
  identity.productName = sysfsAttribute((dir / "product").string());
  identity.usbVersion = usbVersion(dir / "version");
  identity.deviceClass = attribute<std::uint8_t>(dir / "bDeviceClass", 16);
  identity.maxPacketSize0 = attribute<std::uint8_t>(dir / "bMaxPacketSize0", 10);
  return identity;
}

DeviceIdentity identifyDeviceAt(const std::string& path) {
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);
  if (ec) return {};
  return identifyDevice("/sys/class/tty", device.filename().string());
}

}  // namespace talmir::platform
