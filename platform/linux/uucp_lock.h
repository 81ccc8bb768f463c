#pragma once
// UUCP lock files: how serial programs on Linux tell each other that a
// device is in use. <dir>/LCK..<name> holds the pid of the process that has
// the device, as ten ASCII digits right-aligned and a newline; some older
// programs write it as a binary int instead, which is read too.

#include <string>

namespace talmir::platform {

// The lock file's name for `device` (its links resolved): the part after
// "/dev/" with '/' turned into '_', so /dev/ttyUSB0 gives "LCK..ttyUSB0" and
// /dev/pts/4 gives "LCK..pts_4".
std::string lockFileName(const std::string& device);

// The lock this process holds on one device, removed when it ends.
class UucpLock {
 public:
  UucpLock() = default;
  ~UucpLock() { release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock of `device` in `dir`. EBUSY when the file names another
  // process that lives, or is empty (its owner may be writing its pid just
  // now), or cannot be read. A lock of a process that is gone is replaced.
  // A lock of this process is left to whoever in it made it, and not taken.
  // 0 without a lock when `dir` takes no file (missing, read-only, not ours
  // to write): the file is a courtesy to other programs, not a condition
  // of using the port.
  int acquire(const std::string& dir, const std::string& device);
  // Removes the file if acquire made it; nothing otherwise.
  void release();

 private:
  std::string path_;  // the file this object made; empty when none
};

}  // namespace talmir::platform
