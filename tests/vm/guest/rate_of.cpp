// In the guest: what the rate model says the device of tty NAME makes for
// 115200 / DIVISOR, from the identity its sysfs shows.
//   rate_of NAME DIVISOR   prints "<family>\t<baud>" (baud: "refused" or "unknown")
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device_identity.h"
#include "platform/line_rate.h"
#include "platform/rate_model.h"

int main(int argc, char** argv) {
  using namespace talmir::platform;
  if (argc != 3) {
    std::fprintf(stderr, "usage: rate_of NAME DIVISOR\n");
    return 2;
  }
  const DeviceIdentity id = identifyDevice("/sys/class/tty", argv[1]);
  const auto divisor = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const MadeRate made = rateMade(id, kDivisorBase / divisor);
  const std::string family(familyName(id));
  switch (made.kind) {
    case MadeRate::Kind::Made: std::printf("%s\t%.3f\n", family.c_str(), made.baud); break;
    case MadeRate::Kind::Refused: std::printf("%s\trefused\n", family.c_str()); break;
    case MadeRate::Kind::Unknown: std::printf("%s\tunknown\n", family.c_str()); break;
  }
  return 0;
}
