#pragma once
// Claiming a serial device for this process alone, and what the claims have
// learnt of the devices they met.
//
// A claim refuses a device that another program uses, and finds that out
// before it changes anything: a UUCP lock file of a live process, another
// process with the device open (/proc), a flock, TIOCEXCL. It refuses
// terminals that are no serial line (terminal_kind.h), and a path that led
// to another device at the open than at those checks. It keeps the
// device's settings as they were, for whoever gives the device back.
//
// Every open of a real port raises DTR and RTS, which resets a board wired
// to them. So a probe claims only devices it has not opened before; one it
// has, still the same node and device number, is looked at without an
// open (recheck): its mode (access), its lock file, other openers and
// flocks.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/linux/termios2.h"
#include "platform/linux/uucp_lock.h"
#include "platform/port_refusal.h"

namespace talmir::platform {

// What other processes have open: the device number, and the first process
// found with it.
using Openers = std::map<dev_t, pid_t>;

// One device held by this process: under its lock file, opened
// (non-blocking, no controlling terminal), flocked and exclusive (TIOCEXCL).
// Undoes itself when it ends, in the order it came: TIOCEXCL lifted, the
// descriptor closed, the lock file removed last.
class DeviceClaim {
 public:
  DeviceClaim() = default;
  ~DeviceClaim() { end(); }
  DeviceClaim(const DeviceClaim&) = delete;
  DeviceClaim& operator=(const DeviceClaim&) = delete;

  int fd() const { return fd_; }
  // The device's own path, links resolved.
  const std::string& device() const { return device_; }
  dev_t rdev() const { return rdev_; }
  // The device's settings as the claim found them.
  const term::Saved& found() const { return found_; }

  // Gives the device up. `cutDrain` ends any wait of the close for output
  // to drain; `whileLocked` runs once the descriptor is closed and before
  // the lock file goes, so that no other program takes the device meanwhile.
  void end(bool cutDrain = false, const std::function<void()>& whileLocked = {});

 private:
  friend class DeviceClaims;
  int fd_ = -1;
  bool exclusive_ = false;
  std::string device_;
  dev_t rdev_ = 0;
  term::Saved found_{};
  UucpLock lock_;
};

// Opens the device at `device`, a path a claim checked, as a claim does.
// That path has no link in it: one put there since is not followed.
int openChecked(const std::string& device);

// The claims of one port layer: where the lock files are, and which devices
// it has opened so far.
class DeviceClaims {
 public:
  explicit DeviceClaims(std::string lockDir) : lockDir_(std::move(lockDir)) {}

  // Claims the device behind `path` into the empty `claim`: error 0, or why
  // not with nothing left behind. `namePath`: a refusal for a missing path
  // names it (the user mapped it). `openers`, when given, is what other
  // processes had open a moment ago, instead of a look at /proc now.
  PortRefusal claim(const std::string& path, bool namePath, DeviceClaim& claim, const Openers* openers = nullptr);
  // What a claim of `path` would give for a device claimed before, without
  // opening it; nothing when the device is new here.
  std::optional<PortRefusal> recheck(const std::string& path, bool namePath, const Openers& openers);

  // The devices opened so far, claims and probes alike.
  int deviceOpens() const;
  // Runs `hook` in each claim after the device was checked and before it is
  // opened. Set it while no claim runs.
  void beforeDeviceOpen(std::function<void()> hook) { beforeOpen_ = std::move(hook); }

 private:
  // A device as a check found it: its own path, links resolved, and node.
  struct Checked {
    std::string device;
    struct stat node {};
  };
  // The checks a claim and a recheck share, up to the lock file: the path
  // leads to a character device that is a serial line.
  static PortRefusal checkPath(const std::string& path, bool namePath, Checked& found);
  // The refusal for another process `pid` with the device open.
  static PortRefusal heldByProcess(pid_t pid);
  // The checks of an opened descriptor, up to TIOCEXCL set.
  PortRefusal secure(const std::string& path, const Checked& found, DeviceClaim& claim, const Openers* openers);
  void remember(const std::string& device, dev_t rdev, int error);

  std::string lockDir_;
  mutable std::mutex mutex_;
  // The devices opened so far (their own paths), with their device numbers
  // then and what their open found wrong with the device itself (EIO, a
  // non-terminal), 0 when nothing.
  struct Known {
    dev_t rdev = 0;
    int deviceError = 0;
  };
  std::map<std::string, Known> known_;
  int deviceOpens_ = 0;
  std::function<void()> beforeOpen_;
};

}  // namespace talmir::platform
