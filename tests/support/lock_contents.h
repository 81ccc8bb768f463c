#pragma once
// What lock files hold as other programs write them, and a pid that no
// process has, for the tests of the lock files.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace talmir::testsupport {

// The HDB form: the pid right-aligned in ten columns, then `after` (a
// newline, or a program's and a user's name before it).
inline std::string asciiPid(long pid, const std::string& after = "\n") {
  char text[32];
  std::snprintf(text, sizeof text, "%10ld", pid);
  return text + after;
}

// The old binary form: the pid as four bytes in the machine's order.
inline std::string binaryPid(pid_t pid) {
  const std::int32_t n = pid;
  return std::string(reinterpret_cast<const char*>(&n), sizeof n);
}

// The pid of a child already reaped.
inline pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace talmir::testsupport
