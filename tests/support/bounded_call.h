#pragma once
// A call a test runs on a thread of its own, with a deadline.
//
// A std::async future blocks in its destructor until the call returns, so a
// test that fails while the call still waits (an ASSERT that returns early)
// would hang until ctest's timeout and say nothing of why. A BoundedCall
// gives the call a deadline instead: past it, the destructor reports the call
// that never ended and aborts the test program, which fails at once.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

namespace talmir::testsupport {

inline constexpr auto kCallDeadline = std::chrono::seconds(10);

template <class T>
class BoundedCall {
 public:
  template <class F>
  BoundedCall(std::string what, F&& f)
      : what_(std::move(what)), future_(std::async(std::launch::async, std::forward<F>(f))) {}
  ~BoundedCall() {
    if (!future_.valid() || future_.wait_for(kCallDeadline) == std::future_status::ready) return;
    std::fprintf(stderr, "%s: still running %lld s after the test left it; aborting instead of hanging\n",
                 what_.c_str(), static_cast<long long>(kCallDeadline.count()));
    std::fflush(stderr);
    std::abort();
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  // True once the call has returned, waiting at most `limit`.
  template <class Rep, class Period>
  bool finishedWithin(std::chrono::duration<Rep, Period> limit) const {
    return future_.wait_for(limit) == std::future_status::ready;
  }
  bool finished() const { return finishedWithin(kCallDeadline); }
  T get() { return future_.get(); }

 private:
  std::string what_;
  std::future<T> future_;
};

// runBounded("the write", [&] { return ...; })
template <class F>
auto runBounded(std::string what, F&& f) {
  return BoundedCall<std::invoke_result_t<std::decay_t<F>>>(std::move(what), std::forward<F>(f));
}

}  // namespace talmir::testsupport
