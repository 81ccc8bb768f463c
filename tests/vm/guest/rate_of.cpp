// In the guest: what the rate model says the device of tty NAME makes for
// 115200 / DIVISOR, or for RATE asked as a rate of its own, from the
// identity its sysfs shows.
//   rate_of NAME DIVISOR    prints "<family>\t<baud>" (baud: "refused" or "unknown")
//   rate_of NAME own RATE   the same
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device_identity.h"
#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "platform/rate_model.h"

int main(int argc, char** argv) {
  using namespace talmir::platform;
  const bool own = argc == 4 && std::string(argv[2]) == "own";
  if (argc != 3 && !own) {
    std::fprintf(stderr, "usage: rate_of NAME DIVISOR | rate_of NAME own RATE\n");
    return 2;
  }
  const DeviceIdentity id = identifyDevice("/sys/class/tty", argv[1]);
  const auto number = static_cast<std::uint32_t>(std::strtoul(argv[argc - 1], nullptr, 10));
  const MadeRate made = own ? ownRateOf(id, number) : rateMade(id, kDivisorBase / number);
  const std::string family(familyName(id));
  switch (made.kind) {
    case MadeRate::Kind::Made: std::printf("%s\t%.3f\n", family.c_str(), made.baud); break;
    case MadeRate::Kind::Refused: std::printf("%s\trefused\n", family.c_str()); break;
    case MadeRate::Kind::Unknown: std::printf("%s\tunknown\n", family.c_str()); break;
  }
  return 0;
}
