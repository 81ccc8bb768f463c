#include "platform/linux/terminal_kind.h"

#include <sys/sysmacros.h>

namespace talmir::platform {

bool notASerialLine(dev_t rdev) {
  const unsigned majorNumber = major(rdev);
  const unsigned minorNumber = minor(rdev);
  if (majorNumber == 5) return minorNumber <= 2;
  return majorNumber == 4 && minorNumber < 64;
}

}  // namespace talmir::platform
