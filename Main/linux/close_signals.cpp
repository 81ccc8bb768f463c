#include "Main/close_signals.h"

// The close requests of Linux: signals, through a self-pipe.

#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::array kCloseSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe's end the handler writes; -1 while no object is installed.
volatile sig_atomic_t writeFd = -1;

void WriteRequest(int) {
  // write(2) may change errno under the code the signal interrupted.
  const int saved = errno;
  const char request = 1;
  // A full pipe already holds a request: nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t written = ::write(writeFd, &request, 1);
  errno = saved;
}

// What each signal did before; put back when the object goes.
std::array<struct sigaction, kCloseSignals.size()> formerActions{};

void Install() {
  struct sigaction action {};
  action.sa_handler = WriteRequest;
  sigemptyset(&action.sa_mask);
  // The main thread's calls go on where the signal found them.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kCloseSignals.size(); ++i) ::sigaction(kCloseSignals[i], &action, &formerActions[i]);
}

void Uninstall() {
  for (std::size_t i = 0; i < kCloseSignals.size(); ++i) ::sigaction(kCloseSignals[i], &formerActions[i], nullptr);
}

}  // namespace

struct CloseSignals::Source {
  int readFd = -1;
  std::unique_ptr<QSocketNotifier> notifier;

  // True when a signal came since the last call.
  bool Drain() const {
    // Signals that came close together are one request: the window closes once.
    char requests[16];
    bool requested = false;
    while (::read(readFd, requests, sizeof requests) > 0) requested = true;
    return requested;
  }
};

CloseSignals::CloseSignals(QObject* parent) : QObject(parent), source_(std::make_unique<Source>()) {
  int fds[2];
  // Non-blocking both ways: the handler never waits, and Drain stops when the pipe is empty.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  source_->readFd = fds[0];
  writeFd = fds[1];
  source_->notifier = std::make_unique<QSocketNotifier>(source_->readFd, QSocketNotifier::Read);
  connect(source_->notifier.get(), &QSocketNotifier::activated, this, [this] {
    if (source_->Drain()) emit closeRequested();
  });
  Install();
}

CloseSignals::~CloseSignals() {
  // Before the pipe goes.
  Uninstall();
  source_->notifier.reset();
  ::close(writeFd);
  writeFd = -1;
  ::close(source_->readFd);
}
