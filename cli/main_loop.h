#pragma once
// The command line's main thread: it runs the calls the worker posts to it
// and learns of the user's Stop, so that no work is done in a signal handler.
// On Linux Stop is SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGQUIT, taken with
// the posted calls through descriptors it polls (an eventfd and a signalfd;
// linux/main_loop.cpp). On
// Windows it is Ctrl-C, Ctrl-Break or the console's close, which a console
// control handler passes on as SIGINT (the first two) or SIGTERM
// (windows/main_loop.cpp).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "cli/posted_calls.h"
#include "generator/gen_thread.h"

namespace talmir::cli {

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Linux: blocks SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGQUIT for the
  // calling thread and every thread it starts later (make the loop before
  // the worker), and takes them through a signalfd. They stay blocked after the loop has gone: a second
  // signal must not end the process before it has closed the port and chosen
  // its exit status. Windows: installs the console control handler, which
  // from then on keeps every such event from ending the process. Throws
  // std::system_error when the system refuses.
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
  // The first stop signal (or what stands for it) that came; 0 while none has.
  int signal() const { return signal_.load(); }

 private:
  void Post(std::function<void()> call);
  void RunPosted();
#if !defined(_WIN32)
  void TakeSignals();
#endif

#if defined(_WIN32)
  // Posted calls and Stop both wake the loop through the condition, under
  // the mutex.
  std::mutex mutex_;
  std::condition_variable wake_;
#else
  int signalFd_ = -1;
  int wakeFd_ = -1;
#endif
  // Windows: written by the console control handler's thread.
  std::atomic<int> signal_{0};
  PostedCalls posted_;
};

}  // namespace talmir::cli
