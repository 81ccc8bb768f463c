#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace talmir::clitest {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides,
                                     const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string item = *e;
    const std::string name = item.substr(0, item.find('='));
    if (!overrides.contains(name) && std::find(unset.begin(), unset.end(), name) == unset.end())
      env.push_back(item);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool WriteAll(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// In the child before exec: a mount namespace of its own in which `dir`
// lies over /run/lock. A user that may not make one alone makes it inside a
// user namespace in which it is itself; there the program cannot look into
// other processes' descriptors, so a test of a port held by another process
// runs without a lock folder of its own. `sysfsTty`, when not empty, lies
// over /sys/class/tty there.
bool MountLockDir(const std::string& dir, const std::string& sysfsTty, const std::string& uidMap,
                  const std::string& gidMap) {
  const bool own = ::unshare(CLONE_NEWNS) == 0 ||
                   (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteAll("/proc/self/setgroups", "deny") &&
                    WriteAll("/proc/self/uid_map", uidMap) && WriteAll("/proc/self/gid_map", gidMap));
  return own && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(dir.c_str(), "/run/lock", nullptr, MS_BIND, nullptr) == 0 &&
         (sysfsTty.empty() || ::mount(sysfsTty.c_str(), "/sys/class/tty", nullptr, MS_BIND, nullptr) == 0);
}

}  // namespace

CliProcess::CliProcess(const Setup& setup) {
  std::vector<std::string> argv{setup.program.empty() ? std::string(TALMIR_CLI) : setup.program};
  argv.insert(argv.end(), setup.args.begin(), setup.args.end());
  std::vector<std::string> envp = Environment(setup.env, setup.unset);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> env = Pointers(envp);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  int errChild = -1;
  if (setup.errOnTerminal) {
    errFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (errFd_ < 0 || ::grantpt(errFd_) != 0 || ::unlockpt(errFd_) != 0) Fail("terminal");
    errChild = ::open(::ptsname(errFd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (errChild < 0) Fail("terminal");
  } else {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) Fail("pipe");
    errFd_ = err[0];
    errChild = err[1];
  }
  outFd_ = out[0];
  const std::string uidMap = std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
  const std::string gidMap = std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // dup2 clears close-on-exec on the copies.
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(errChild, STDERR_FILENO);
    if (setup.output == Output::Closed) ::close(STDOUT_FILENO);
    if (setup.output == Output::Full) {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) ::_exit(126);
    }
    if (!setup.lockDir.empty() && !MountLockDir(setup.lockDir, setup.sysfsTty, uidMap, gidMap)) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(errChild);
}

CliProcess::~CliProcess() {
  if (!result_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(outFd_);
  ::close(errFd_);
}

void CliProcess::Signal(int signal) const { ::kill(pid_, signal); }

CliResult CliProcess::Wait(std::chrono::milliseconds limit) {
  if (result_) return *result_;
  CliResult result;
  const Clock::time_point deadline = Clock::now() + limit;
  bool outOpen = true;
  bool errOpen = true;
  bool killed = false;
  // Both ends close when the program ends (a terminal's master then reads EIO).
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 && !killed) {
      ::kill(pid_, SIGKILL);
      killed = true;
    }
    pollfd fds[2] = {{outOpen ? outFd_ : -1, POLLIN, 0}, {errOpen ? errFd_ : -1, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left > 0 ? left : 100)) < 0 && errno != EINTR) Fail("poll");
    char chunk[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  result.ran = Clock::now() - started_;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.endedBySignal = WTERMSIG(status);
  result_ = result;
  return result;
}

CliResult RunCli(std::vector<std::string> args, std::map<std::string, std::string> env) {
  return RunCli({std::move(args), std::move(env), false, {}, {}, {}});
}

CliResult RunProgram(std::vector<std::string> args, std::map<std::string, std::string> env) {
  const std::string program = args.front();
  args.erase(args.begin());
  return RunCli({std::move(args), std::move(env), false, {}, {}, program});
}

CliResult RunCli(const CliProcess::Setup& setup) {
  CliProcess program(setup);
  return program.Wait();
}

}  // namespace talmir::clitest
