#include "cli/main_loop.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace talmir::cli {
namespace {

// Each of them would otherwise end the process with the port raw at the
// run's rate and its lock left behind: SIGHUP when the ssh session or the
// terminal goes, SIGPIPE when what reads standard error goes, SIGQUIT
// (Ctrl-\) as a user's other way to stop.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

MainLoop::MainLoop() {
  const sigset_t set = StopSignals();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) Fail("pthread_sigmask");
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd_ < 0) Fail("signalfd");
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ::close(signalFd_);
    Fail("eventfd");
  }
}

MainLoop::~MainLoop() {
  ::close(wakeFd_);
  ::close(signalFd_);
}

void MainLoop::Post(std::function<void()> call) {
  posted_.push(std::move(call));
  const std::uint64_t one = 1;
  // A full counter still wakes the loop; nothing else can go wrong here.
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void MainLoop::RunPosted() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
  posted_.runAll();
}

void MainLoop::TakeSignals() {
  signalfd_siginfo info{};
  while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (signal_ == 0) signal_ = static_cast<int>(info.ssi_signo);
  }
}

void MainLoop::RunUntil(Clock::time_point until) {
  while (signal_ == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000)));
    if (ready < 0 && errno != EINTR) Fail("poll");
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) TakeSignals();
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) RunPosted();
    if (Clock::now() >= until) return;
  }
}

}  // namespace talmir::cli
