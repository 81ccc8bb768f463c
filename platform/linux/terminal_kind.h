#pragma once
// Terminal devices that are no serial line, told by their device numbers:
// a name given by the user may lead to any node, and these take whatever is
// written as the user's own screen would.

#include <sys/types.h>

namespace talmir::platform {

// True for /dev/tty (5:0: whichever terminal the opener has, not a device
// of its own), /dev/console (5:1), /dev/ptmx (5:2, which makes a new
// pseudo-terminal at each open) and the virtual consoles /dev/tty0../dev/tty63
// (major 4 below 64; the serial ports ttyS* are 4:64 and up).
bool notASerialLine(dev_t rdev);

}  // namespace talmir::platform
