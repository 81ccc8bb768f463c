// A stop callback that another thread runs while the thread that registered
// it leaves its scope: the destructor waits until the callback has run, and
// must then return. Every blocking call of the port layer ends this way when
// Stop comes from the main thread (the write's callback wakes the worker,
// which leaves before request_stop has returned), so a wake-up lost here
// leaves the worker, and the main thread waiting for it, stuck for good.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "tests/support/bounded_call.h"

using talmir::testsupport::runBounded;

namespace {

// The lost wake-up this guards against showed within a few thousand rounds
// under wine; each round is two thread hand-overs.
constexpr int kRounds = 20'000;

TEST(StopCallbacks, LeavingWhileAnotherThreadRunsTheCallbackReturns) {
  // Each round: the owner registers a callback and waits until the
  // requester's request_stop has run it, then leaves at once, while
  // request_stop may still be finishing.
  std::atomic<int> round{0};   // the round whose source the requester is to stop
  std::atomic<int> stopped{0};  // the last round the requester has stopped
  std::atomic<std::stop_source*> current{nullptr};

  auto rounds = runBounded("the rounds", [&] {
    std::thread requester([&] {
      for (int r = 1; r <= kRounds; ++r) {
        while (round.load() != r) std::this_thread::yield();
        current.load()->request_stop();
        stopped.store(r);
      }
    });
    for (int r = 1; r <= kRounds; ++r) {
      std::stop_source mine;
      std::atomic<bool> ran{false};
      {
        const std::stop_callback onStop(mine.get_token(), [&] { ran.store(true); });
        current.store(&mine);
        round.store(r);
        while (!ran.load()) std::this_thread::yield();
      }
      // The source outlives the requester's use of it.
      while (stopped.load() != r) std::this_thread::yield();
    }
    requester.join();
  });
  EXPECT_TRUE(rounds.finishedWithin(std::chrono::minutes(2))) << "a callback's owner never got out of its scope";
}

}  // namespace
