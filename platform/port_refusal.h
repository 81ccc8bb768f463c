#pragma once
// Why a port would not open, as a value: the system's errno and, where it is
// known, who holds the port. The layers below the window never turn this
// into words; serial/port_error.h does, in the user's language.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace talmir::platform {

enum class Holder : std::uint8_t {
  None,            // the errno says all there is to say
  LockFile,        // a lock file names a live process: `pid`, the file in `path`
  UnreadableLock,  // something at the lock path that is no lock file we can read: `path`
  Process,         // another process has the device open: `pid`, its name in `process`
  NotSerial,       // a terminal that is no serial line (a console, /dev/tty, /dev/ptmx): `path`
  Changed,         // the path led to another device at the open than at the checks: `path`
};

struct PortRefusal {
  int error = 0;  // 0: the port opened
  Holder holder = Holder::None;
  pid_t pid = 0;
  std::string process;  // as /proc/<pid>/comm gives it; empty when not known
  // The lock file, or the path the name stands for; for ENOENT set only
  // where the user mapped that path (TALMIR_PORTS), not for a system
  // device that went.
  std::string path;

  friend bool operator==(const PortRefusal&, const PortRefusal&) = default;
};

// The refusal for an errno alone.
inline PortRefusal refusalOf(int error) { return {error, Holder::None, 0, {}, {}}; }

}  // namespace talmir::platform
