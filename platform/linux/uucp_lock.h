#pragma once
// UUCP lock files: how serial programs on Linux tell each other that a
// device is in use. <dir>/LCK..<name> holds the pid of the process that has
// the device, as ASCII digits right-aligned in ten columns and a newline;
// some programs add their own name and the user's after the number on the
// same line, and older ones write the pid as a 4-byte binary int. All of
// these are read.
//
// The lock folder is writable by every user of the group, or by everyone:
// what is found at a lock path is never followed, never waited on and never
// taken for a lock unless it is a regular file.

#include <string>

#include "platform/port_refusal.h"

namespace talmir::platform {

// The lock file's name for `device` (its links resolved): the part after
// "/dev/" with '/' turned into '_', so /dev/ttyUSB0 gives "LCK..ttyUSB0" and
// /dev/pts/4 gives "LCK..pts_4".
std::string lockFileName(const std::string& device);

// Who the lock file of `device` in `dir` says holds it, without changing
// anything: Holder::LockFile with the pid of a live process,
// Holder::UnreadableLock for what is no lock file we can read (a FIFO,
// socket, device, folder or link, an empty file, text with no number),
// both with EBUSY and the file's path; error 0 when the device is free or
// its lock is stale or our own.
PortRefusal lockHolder(const std::string& dir, const std::string& device);

// The lock this process holds on one device, removed when it ends.
class UucpLock {
 public:
  UucpLock() = default;
  ~UucpLock() { release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock of `device` in `dir`. EBUSY, with the holder as
  // lockHolder gives it, when the lock is held or unreadable. A lock of a
  // process that is gone is replaced: the file removed is the one found
  // stale, and ours appears whole and only where no other lock is (a link
  // of a private file), so two programs at one stale lock never both take
  // it. A lock of this process is left to whoever in it made it, and not
  // taken. Error 0 without a lock when `dir` takes no file (missing,
  // read-only, a stale lock of another user we may not remove): the file
  // is a courtesy to other programs, the port's flock and TIOCEXCL still
  // keep them out.
  PortRefusal acquire(const std::string& dir, const std::string& device);
  // Whether acquire made the file.
  bool held() const { return !path_.empty(); }
  // Removes the file if acquire made it; nothing otherwise.
  void release();

 private:
  std::string path_;  // the file this object made; empty when none
};

}  // namespace talmir::platform
