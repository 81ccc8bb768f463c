#pragma once
// Other processes that have a device open, as /proc shows them: a program
// that holds a port without any lock is still found this way.

#include <sys/types.h>

#include <set>
#include <string>

namespace talmir::platform {

// Whether a process other than this one has a descriptor on the character
// device `rdev`. Compares the devices behind the descriptors, not their
// names, so links and other paths to the device count. Sees only the
// processes whose descriptors `procDir` (normally /proc) shows to us: all
// for root, a user's own otherwise.
bool openedElsewhere(dev_t rdev, const std::string& procDir = "/proc");

// Every character device that a process other than this one has open, from
// one look at `procDir`, as openedElsewhere sees each: a look at many
// devices costs one scan instead of one per device.
std::set<dev_t> devicesOpenedElsewhere(const std::string& procDir = "/proc");

}  // namespace talmir::platform
