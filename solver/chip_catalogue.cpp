#include "solver/chip_catalogue.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace talmir::solver {
namespace {

using platform::DeviceIdentity;

// The PC's UART clock: a 115200 base.
constexpr std::uint32_t kPcUartClock = 1'843'200;
constexpr std::uint16_t kFtdi = 0x0403;
constexpr std::uint16_t kSiliconLabs = 0x10C4;
constexpr std::uint16_t kProlific = 0x067B;

DeviceIdentity Uart() {
  DeviceIdentity id;
  id.driver = "serial8250";
  id.uartClock = kPcUartClock;
  return id;
}

// FTDI's chips by bcdDevice.
DeviceIdentity Ftdi(std::uint16_t release) {
  DeviceIdentity id;
  id.driver = "ftdi_sio";
  id.vendor = kFtdi;
  id.product = 0x6001;
  id.release = release;
  return id;
}

// Silicon Labs' by their product string.
DeviceIdentity Cp210x(std::uint16_t product, std::string productName) {
  DeviceIdentity id;
  id.driver = "cp210x";
  id.vendor = kSiliconLabs;
  id.product = product;
  id.productName = std::move(productName);
  return id;
}

DeviceIdentity Ch34x() {
  DeviceIdentity id;
  id.driver = "ch341-uart";
  id.vendor = 0x1A86;
  id.product = 0x7523;
  return id;
}

// Prolific's by bcdUSB and bcdDevice, as their driver tells them apart.
DeviceIdentity Pl2303(std::uint16_t usbVersion, std::uint16_t release, std::uint16_t product = 0x2303,
                      std::uint8_t deviceClass = 0) {
  DeviceIdentity id;
  id.driver = "pl2303";
  id.vendor = kProlific;
  id.product = product;
  id.release = release;
  id.usbVersion = usbVersion;
  id.deviceClass = deviceClass;
  id.maxPacketSize0 = 0x40;
  return id;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::span<const Chip> Chips() {
  static const std::vector<Chip> chips = {
      {"16550", Uart()},
      {"ft8u100ax", Ftdi(0x0100)},
      {"ft8u232am", Ftdi(0x0200)},
      {"ft232b", Ftdi(0x0400)},
      {"ft2232c", Ftdi(0x0500)},
      {"ft232r", Ftdi(0x0600)},
      {"ft2232h", Ftdi(0x0700)},
      {"ft4232h", Ftdi(0x0800)},
      {"ft232h", Ftdi(0x0900)},
      {"ft-x", Ftdi(0x1000)},
      {"cp2101", Cp210x(0xEA60, "CP2101 USB to UART Bridge Controller")},
      {"cp2102", Cp210x(0xEA60, "CP2102 USB to UART Bridge Controller")},
      {"cp2103", Cp210x(0xEA60, "CP2103 USB to UART Bridge Controller")},
      {"cp2104", Cp210x(0xEA60, "CP2104 USB to UART Bridge Controller")},
      {"cp2102n", Cp210x(0xEA60, "CP2102N USB to UART Bridge Controller")},
      {"cp2108", Cp210x(0xEA71, "CP2108 Quad USB to UART Bridge Controller")},
      {"ch340", Ch34x()},
      {"pl2303h", Pl2303(0x0110, 0x0300, 0x2303, 0x02)},
      {"pl2303hx", Pl2303(0x0110, 0x0300)},
      {"pl2303hxd", Pl2303(0x0110, 0x0400)},
      {"pl2303ta", Pl2303(0x0200, 0x0300)},
      {"pl2303tb", Pl2303(0x0200, 0x0500)},
      {"pl2303g", Pl2303(0x0200, 0x0100, 0x23A3)},
  };
  return chips;
}

const Chip* FindChip(std::string_view name) {
  const std::string wanted = Lower(name);
  for (const Chip& chip : Chips()) {
    if (chip.name == wanted) return &chip;
  }
  return nullptr;
}

std::string ChipNames() {
  std::string names;
  for (const Chip& chip : Chips()) {
    if (!names.empty()) names += ", ";
    names += chip.name;
  }
  return names;
}

}  // namespace talmir::solver
