// What the line carries against what the read-out says, per device family:
// over divisors 1..65535 the read-out assumes 115200 / divisor baud exactly,
// the port is asked for the integer quotient, and the device makes
// rateMade of that. Prints the worst difference in percent with its
// divisor, how many divisors are off by more than 0.1 % and 5 %, how many
// the device refuses or no model covers, and apart from the quotient's own
// error the worst difference between the line and the integer rate asked.
// Then the same as the program now sets the port (lineRateOf): a UART by its
// own latch, any other device by the integer rate, refused where the line
// would be more than 5 % off: the worst difference it lets through and how
// many divisors it refuses.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/line_rate.h"
#include "platform/rate_families.h"
#include "platform/rate_model.h"

using talmir::platform::DeviceIdentity;
using talmir::platform::MadeRate;

namespace {

struct Row {
  std::string name;
  std::function<MadeRate(std::uint32_t divisor)> line;
  // What the program puts on the line at a divisor.
  std::function<talmir::platform::LineRate(std::uint32_t divisor)> set;
};

DeviceIdentity usb(const char* driver, std::uint16_t vendor, std::uint16_t product,
                   std::uint16_t release, const char* productName = "",
                   std::uint16_t usbVersion = 0x0200) {
  DeviceIdentity id;
  id.driver = driver;
  id.vendor = vendor;
  id.product = product;
  id.release = release;
  id.productName = productName;
  id.usbVersion = usbVersion;
  id.maxPacketSize0 = 64;
  return id;
}

Row family(const DeviceIdentity& id) {
  return {std::string(talmir::platform::familyName(id)),
          [id](std::uint32_t d) { return talmir::platform::rateMade(id, 115200 / d); },
          [id](std::uint32_t d) { return talmir::platform::lineRateOf(id, false, d); }};
}

void print(const Row& row) {
  double worst = 0;
  double worstAsked = 0;
  std::uint32_t worstDivisor = 0;
  int over01 = 0, over5 = 0, refused = 0, unknown = 0;
  double worstSet = 0;
  int refusedSet = 0;
  for (std::uint32_t d = 1; d <= 65535; ++d) {
    const double readout = 115200.0 / d;
    const talmir::platform::LineRate set = row.set(d);
    if (!talmir::platform::withinReach(set.made, readout)) {
      ++refusedSet;
    } else if (set.made.kind == MadeRate::Kind::Made) {
      const double off = set.exact ? 0 : (set.made.baud - readout) / readout * 100;
      if (std::fabs(off) > std::fabs(worstSet)) worstSet = off;
    }
    const MadeRate m = row.line(d);
    if (m.kind == MadeRate::Kind::Refused) ++refused;
    if (m.kind == MadeRate::Kind::Unknown) ++unknown;
    if (m.kind != MadeRate::Kind::Made) continue;
    const double off = (m.baud - readout) / readout * 100;
    if (std::fabs(off) > std::fabs(worst)) {
      worst = off;
      worstDivisor = d;
    }
    const double asked = 115200 / d;
    const double offAsked = (m.baud - asked) / asked * 100;
    if (std::fabs(offAsked) > std::fabs(worstAsked)) worstAsked = offAsked;
    if (std::fabs(off) > 0.1) ++over01;
    if (std::fabs(off) > 5) ++over5;
  }
  const std::string at = worstDivisor == 0 ? "-" : std::to_string(worstDivisor);
  std::printf("%-42s %+10.4f %8s %8d %8d %8d %8d %+12.4f | %+10.4f %8d\n", row.name.c_str(), worst,
              at.c_str(), over01, over5, refused, unknown, worstAsked, worstSet, refusedSet);
}

}  // namespace

int main() {
  DeviceIdentity pc;
  pc.driver = "serial8250";
  pc.uartClock = 1'843'200;

  std::vector<Row> rows = {
      family(pc),
      {"16550 UART, its driver refusing the latch", family(pc).line,
       [pc](std::uint32_t d) { return talmir::platform::lineRateOf(pc, true, d); }},
      family(usb("ftdi_sio", 0x0403, 0x6001, 0x0200)),
      family(usb("ftdi_sio", 0x0403, 0x6001, 0x0600)),
      family(usb("ftdi_sio", 0x0403, 0x6015, 0x1000)),
      family(usb("ftdi_sio", 0x0403, 0x6010, 0x0700)),
      family(usb("ftdi_sio", 0x0403, 0x6014, 0x0900)),
      family(usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2101 USB to UART Bridge Controller")),
      family(usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2102 USB to UART Bridge Controller")),
      family(usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2104 USB to UART Bridge Controller")),
      family(usb("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2102N USB to UART Bridge Controller")),
      family(usb("cp210x", 0x10C4, 0xEA71, 0x0100)),
      family(usb("ch341-uart", 0x1A86, 0x7523, 0x0264)),
      {"WCH CH340/CH341, full prescaler",
       [](std::uint32_t d) { return talmir::platform::rates::ch34x(false, 115200 / d); },
       [](std::uint32_t d) {
         return talmir::platform::LineRate{talmir::platform::rates::ch34x(false, 115200 / d), "", false};
       }},
      family([] {
        auto id = usb("pl2303", 0x067B, 0x2303, 0x0300, "", 0x0110);
        id.maxPacketSize0 = 8;
        return id;
      }()),
      family(usb("pl2303", 0x067B, 0x2303, 0x0300, "", 0x0110)),
      family(usb("pl2303", 0x067B, 0x2303, 0x0300)),
      family(usb("pl2303", 0x067B, 0x23A3, 0x0100)),
  };

  std::printf("The line against the read-out (115200 / divisor exactly), divisors 1..65535.\n"
              "Before: asked for the integer rate, whatever the device makes of it. After: as the\n"
              "program sets the port now (a UART by its own latch; refused beyond 5 %%).\n");
  std::printf("%-42s %10s %8s %8s %8s %8s %8s %12s | %10s %8s\n", "family", "before %", "at", ">0.1 %",
              ">5 %", "refused", "unknown", "vs asked %", "after %", "refused");
  for (const auto& row : rows) print(row);
  return 0;
}
