#pragma once
// Other processes that have a device open, as /proc shows them: a program
// that holds a port without any lock is still found this way.

#include <sys/types.h>

#include <map>
#include <string>

namespace talmir::platform {

// Whether a process other than this one has a descriptor on the character
// device `rdev`. Compares the devices behind the descriptors, not their
// names, so links and other paths to the device count. Sees only the
// processes whose descriptors `procDir` (normally /proc) shows to us: all
// for root, a user's own otherwise.
bool openedElsewhere(dev_t rdev, const std::string& procDir = "/proc");
// The first such process found; 0 when there is none.
pid_t openerOf(dev_t rdev, const std::string& procDir = "/proc");

// Every character device that a process other than this one has open, with
// the first such process found, from one look at `procDir`, as
// openedElsewhere sees each: a look at many devices costs one scan instead
// of one per device.
std::map<dev_t, pid_t> devicesOpenedElsewhere(const std::string& procDir = "/proc");

// The name process `pid` runs under, as `procDir`/<pid>/comm has it; empty
// when it is not known (gone, or not ours to see).
std::string processName(pid_t pid, const std::string& procDir = "/proc");

// A process holding a flock on the file `dev`/`ino` (the device node, not
// the device it stands for), from `procLocks` (normally /proc/locks); 0 when
// none does. Sees the locks of every process, whoever the user, this one's
// too.
pid_t flockHolder(dev_t dev, ino_t ino, const std::string& procLocks = "/proc/locks");

}  // namespace talmir::platform
