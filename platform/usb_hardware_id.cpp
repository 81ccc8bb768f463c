#include "platform/usb_hardware_id.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace talmir::platform {
namespace {

struct Field {
  bool present = false;  // `field` is there
  bool valid = false;    // with four hex digits
  std::uint16_t value = 0;
};

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The four hex digits after `field` ("VID_") where it begins the id's text
// after a '\' or '&'.
Field fieldOf(std::string_view id, std::string_view field) {
  for (std::size_t at = 0; (at = id.find_first_of("\\&", at)) != std::string_view::npos; ++at) {
    const std::string_view rest = id.substr(at + 1);
    if (!sameLetters(rest.substr(0, field.size()), field)) continue;
    const std::string_view digits = rest.substr(field.size());
    Field found{true, false, 0};
    // Exactly four: the next character, if any, ends the field.
    if (digits.size() < 4 || (digits.size() > 4 && digits[4] != '&' && digits[4] != '\\')) return found;
    for (const char c : digits.substr(0, 4)) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isxdigit(u) == 0) return found;
      const int digit = std::isdigit(u) != 0 ? c - '0' : std::toupper(u) - 'A' + 10;
      found.value = static_cast<std::uint16_t>(found.value << 4 | digit);
    }
    found.valid = true;
    return found;
  }
  return {};
}

constexpr std::uint16_t kFtdi = 0x0403;
constexpr std::uint16_t kSiliconLabs = 0x10C4;
constexpr std::uint16_t kWch = 0x1A86;
// Silicon Labs' own ids of its USB UARTs (CP2101..CP2104, CP2102N, CP2105, CP2108).
constexpr std::array<std::uint16_t, 7> kCp210xProducts = {0xEA60, 0xEA61, 0xEA63, 0xEA70,
                                                          0xEA71, 0xEA7A, 0xEA7B};
// WCH's ids of the CH340 and CH341 in UART mode.
constexpr std::array<std::uint16_t, 3> kCh34xProducts = {0x5523, 0x7522, 0x7523};

template <std::size_t n>
bool among(const std::array<std::uint16_t, n>& products, std::uint16_t product) {
  return std::find(products.begin(), products.end(), product) != products.end();
}

}  // namespace

std::optional<UsbHardwareId> parseUsbHardwareId(std::string_view id) {
  const Field vendor = fieldOf(id, "VID_");
  const Field product = fieldOf(id, "PID_");
  const Field release = fieldOf(id, "REV_");
  // No vendor has id 0.
  if (!vendor.valid || vendor.value == 0 || !product.valid || (release.present && !release.valid)) return std::nullopt;
  UsbHardwareId ids{vendor.value, product.value, std::nullopt};
  if (release.present) ids.release = release.value;
  return ids;
}

DeviceIdentity identityOfUsb(const UsbHardwareId& ids, std::string productName) {
  DeviceIdentity identity;
  identity.vendor = ids.vendor;
  identity.product = ids.product;
  identity.release = ids.release.value_or(0);
  identity.productName = std::move(productName);
  // The FTDI chip's type is in its release only.
  if (ids.vendor == kFtdi && ids.release) identity.driver = "ftdi_sio";
  if (ids.vendor == kSiliconLabs && among(kCp210xProducts, ids.product)) identity.driver = "cp210x";
  if (ids.vendor == kWch && among(kCh34xProducts, ids.product)) identity.driver = "ch341-uart";
  return identity;
}

}  // namespace talmir::platform
