#pragma once
// The main thread's event queue, for driving the worker without a window:
// the worker posts into it from its thread, and the test (or the benchmark)
// runs the posted calls on its own thread when it pumps.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "generator/gen_thread.h"

namespace talmir::gentest {

class MainQueue {
 public:
  // What TGenThread takes to reach the main thread.
  generator::PostToMain poster();

  // Runs posted calls until `done` holds or `limit` has passed; true when
  // `done` held. `done` is tested on this thread between calls.
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs the calls posted so far, waiting for none.
  void drain();
  // Calls posted and not run yet.
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace talmir::gentest
