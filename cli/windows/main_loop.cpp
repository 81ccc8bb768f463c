// The command line's main loop on Windows: the console control handler runs
// on a thread of its own that the system starts, so it only records the event
// and wakes the loop, which ends the run as on Linux.

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <system_error>

#include "cli/main_loop.h"

namespace talmir::cli {
namespace {

// The one loop the handler reports to; the handler stays installed.
std::mutex handlerMutex;
MainLoop* handlerTarget = nullptr;
std::mutex* targetMutex = nullptr;
std::condition_variable* targetWake = nullptr;
std::atomic<int>* targetSignal = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = SIGINT; break;
    // The console's close, the user's logoff or the system's shutdown: the
    // process ends soon after the handler returns, so it is told at once.
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
    default: return FALSE;
  }
  const std::lock_guard lock(handlerMutex);
  if (handlerTarget != nullptr) {
    const std::lock_guard loop(*targetMutex);
    if (*targetSignal == 0) *targetSignal = signal;
    targetWake->notify_all();
  }
  // Handled: the process does not end here but where the run has closed its port.
  return TRUE;
}

}  // namespace

MainLoop::MainLoop() {
  {
    const std::lock_guard lock(handlerMutex);
    handlerTarget = this;
    targetMutex = &mutex_;
    targetWake = &wake_;
    targetSignal = &signal_;
  }
  if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "SetConsoleCtrlHandler");
}

MainLoop::~MainLoop() {
  // Events that come later are still taken, and end nothing.
  const std::lock_guard lock(handlerMutex);
  handlerTarget = nullptr;
}

void MainLoop::Post(std::function<void()> call) {
  posted_.push(std::move(call));
  // Under the mutex: the loop is either before its look at the calls or
  // waiting, never in between.
  const std::lock_guard lock(mutex_);
  wake_.notify_all();
}

void MainLoop::RunPosted() { posted_.runAll(); }

void MainLoop::RunUntil(Clock::time_point until) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // A minute at most: an untimed run waits with no end.
      const Clock::time_point bound = Clock::now() + std::chrono::minutes(1);
      wake_.wait_until(lock, std::min(until, bound), [this] { return signal_ != 0 || !posted_.empty(); });
      if (signal_ != 0) return;
    }
    RunPosted();
    if (Clock::now() >= until) return;
  }
}

}  // namespace talmir::cli
