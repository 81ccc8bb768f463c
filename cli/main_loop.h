#pragma once
// The command line's main thread: it runs the calls the worker posts to it
// and learns of the signals that stop a run (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT), both through descriptors it polls (an
// eventfd and a signalfd), so that no work is done in a signal handler.

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "generator/gen_thread.h"

namespace talmir::cli {

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Blocks the stop signals for the calling thread and every thread it
  // starts later (make the loop before the worker), and takes them through
  // a signalfd. They stay blocked after the loop has gone: a second signal
  // must not end the process before it has closed the port and chosen its
  // exit status. Throws std::system_error when the system refuses.
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // What TGenThread takes to reach the main thread; safe from any thread.
  generator::PostToMain poster();

  // Runs posted calls and takes the signals that come until `until`, or
  // less: it returns as soon as a signal has come (at once when one came
  // before).
  void RunUntil(Clock::time_point until);
  // The first stop signal that came; 0 while none has.
  int signal() const { return signal_; }

 private:
  void Post(std::function<void()> call);
  void RunPosted();
  void TakeSignals();

  int signalFd_ = -1;
  int wakeFd_ = -1;
  int signal_ = 0;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace talmir::cli
