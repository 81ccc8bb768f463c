#include "platform/linux/interrupted_call.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

// glibc declares the field of SIGEV_THREAD_ID's target without naming it
// before 2.38.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace talmir::platform {
namespace {

// Nothing to do: the signal's arrival is all that is needed.
void ignoreInterrupt(int) {}

bool handlerInstalled() {
  static bool installed = [] {
    struct sigaction former {};
    if (::sigaction(interruptSignal(), nullptr, &former) != 0) return false;
    if (former.sa_handler != SIG_DFL) return false;  // someone else's
    struct sigaction action {};
    action.sa_handler = ignoreInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted wait must end
    return ::sigaction(interruptSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

}  // namespace

int interruptSignal() { return SIGRTMIN + 5; }

bool runInterrupted(const std::function<void()>& call, std::chrono::microseconds period) {
  if (!handlerInstalled()) {
    call();
    return false;
  }
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, interruptSignal());
  sigset_t former;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &former);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = interruptSignal();
  event.sigev_notify_thread_id = ::gettid();
  timer_t timer{};
  const bool armed = ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  if (armed) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(period);
    const timespec every{static_cast<time_t>(secs.count()),
                         static_cast<long>(std::chrono::nanoseconds(period - secs).count())};
    const itimerspec schedule{every, every};
    ::timer_settime(timer, 0, &schedule, nullptr);
  }
  call();
  // A signal already sent is delivered, to the handler that does nothing,
  // as this call returns to the program; none comes after it.
  if (armed) ::timer_delete(timer);
  ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
  return armed;
}

void closeWithoutDrain(int fd) {
  // Linux releases the descriptor even when the close reports EINTR: it is
  // never closed twice.
  runInterrupted([fd] { ::close(fd); });
}

}  // namespace talmir::platform
