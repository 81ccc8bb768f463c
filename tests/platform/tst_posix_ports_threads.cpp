// Calls that block on one thread, ended by a purge, a stop or the close on
// another: what the worker and the main thread do to one port at the same
// time; and how blocking calls end on their own (their time, a hang-up).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stop_token>
#include <thread>

#include "tests/support/bounded_call.h"
#include "tests/support/case_name.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

namespace {

using talmir::testsupport::PrintTo;

constexpr auto kDeadline = std::chrono::seconds(10);

constexpr auto kFarFuture = std::chrono::hours(1);

enum class Ender { PurgeAbort, PurgeAbortAndClear, Stop, Close };

std::string enderName(const testing::TestParamInfo<Ender>& row) {
  switch (row.param) {
    case Ender::PurgeAbort: return "PurgeAbort";
    case Ender::PurgeAbortAndClear: return "PurgeAbortAndClear";
    case Ender::Stop: return "Stop";
    case Ender::Close: return "Close";
  }
  return "?";
}

// Waits until `calls` calls run on `h`, so that what follows happens while
// they are inside the layer.
bool waitForCalls(const PosixPorts& api, Handle h, int calls) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (api.callsInProgress(h) < calls) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

class BlockedCall : public testing::TestWithParam<Ender> {
 protected:
  void SetUp() override {
    int error = 0;
    handle = api.open("COM3", error);
    ASSERT_NE(handle, kNoHandle) << std::strerror(error);
    filled = pty.fillBuffer();
  }
  void TearDown() override {
    if (GetParam() != Ender::Close) api.close(handle);
  }

  bool waitForCalls(int calls) { return ::waitForCalls(api, handle, calls); }
  void end() {
    switch (GetParam()) {
      case Ender::PurgeAbort: ASSERT_TRUE(api.purge(handle, kPurgeTxAbort)); break;
      case Ender::PurgeAbortAndClear:
        ASSERT_TRUE(api.purge(handle, kPurgeTxAbort | kPurgeTxClear));
        break;
      case Ender::Stop: stop.request_stop(); break;
      case Ender::Close: ASSERT_TRUE(api.close(handle)); break;
    }
  }

  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();
  Handle handle = kNoHandle;
  std::size_t filled = 0;
  std::stop_source stop;  // the token of the call under test
};

struct WriteResult {
  bool ok;
  std::uint32_t written;
};

TEST_P(BlockedCall, WriteOnAFullLineEndsPromptly) {
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x55);
  auto result = talmir::testsupport::runBounded("result", [&] {
    std::uint32_t written = 0;
    const bool ok = api.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                              written, stop.get_token());
    return WriteResult{ok, written};
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_TRUE(result.finished());
  const WriteResult r = result.get();
  EXPECT_FALSE(r.ok);
  EXPECT_LT(r.written, bytes.size());
  if (GetParam() == Ender::Close) {
    EXPECT_FALSE(api.getSettings(handle, *std::make_unique<PortSettings>()));
  } else {
    // The port goes on working: the next write is not ended by the old abort
    // or stop. A clear drops what the port still queued; only what reached
    // the far end's buffer is left.
    const std::size_t queued = filled + r.written;
    const auto left = pty.readMaster(queued, std::chrono::milliseconds(1000)).size();
    if (GetParam() == Ender::PurgeAbortAndClear) {
      EXPECT_LT(left, queued);
    } else {
      EXPECT_EQ(left, queued);
    }
    const std::uint8_t more[2] = {0x0A, 0x0B};
    std::uint32_t written = 0;
    EXPECT_TRUE(api.write(handle, more, 2, written, {}));
    EXPECT_EQ(pty.readMaster(2), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  }
}

TEST_P(BlockedCall, TransmitterWaitEndsPromptly) {
  ASSERT_TRUE(api.setEventMask(handle, kEventTxEmpty));
  auto result = talmir::testsupport::runBounded("result", [&] {
    unsigned events = 0;
    return api.waitEvent(handle, events, stop.get_token());
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
}

TEST_P(BlockedCall, WatchEndsPromptly) {
  auto result = talmir::testsupport::runBounded("result", [&] {
    return api.watch(handle, PortApi::Clock::now() + kFarFuture, stop.get_token());
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
}

// A break of an hour, ended early: the call returns false at once, and a
// port that goes on works for the next break, which no old abort or stop
// ends.
TEST_P(BlockedCall, LongBreakEndsPromptly) {
  auto result = talmir::testsupport::runBounded("result", [&] {
    return api.sendBreak(handle, kFarFuture, stop.get_token());
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
  if (GetParam() == Ender::Close) {
    EXPECT_FALSE(api.setBreak(handle, true));
  } else {
    EXPECT_TRUE(api.sendBreak(handle, std::chrono::milliseconds(1), {}));
  }
}

INSTANTIATE_TEST_SUITE_P(Enders, BlockedCall,
                         testing::Values(Ender::PurgeAbort, Ender::PurgeAbortAndClear, Ender::Stop,
                                         Ender::Close),
                         enderName);

// COM3 open on a pseudo-terminal.
class OnePort : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(h, kNoHandle); }
  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();
  const Handle h = api.open("COM3");
};

TEST_F(OnePort, TransmitterWaitReturnsOnceTheFarEndHasTakenTheBytes) {
  const std::size_t filled = pty.fillBuffer();
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  auto result = talmir::testsupport::runBounded("result", [&] {
    unsigned events = 0;
    const bool ok = api.waitEvent(h, events, {});
    return ok && events == kEventTxEmpty;
  });
  EXPECT_EQ(pty.readMaster(filled).size(), filled);
  ASSERT_TRUE(result.finished());
  EXPECT_TRUE(result.get());
  api.close(h);
}

// A pseudo-terminal takes the break (its driver has no line to hold): the
// call holds it for the whole length by the clock, and output goes on after.
TEST_F(OnePort, BreakLastsItsLengthThenOutputGoesOn) {
  const auto length = std::chrono::milliseconds(30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(api.sendBreak(h, length, {}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, length);
  const std::uint8_t byte = 0x5A;
  std::uint32_t written = 0;
  EXPECT_TRUE(api.write(h, &byte, 1, written, {}));
  EXPECT_EQ(pty.readMaster(1), std::vector<std::uint8_t>{0x5A});
  api.close(h);
}

TEST_F(OnePort, BreakAskedWithItsStopAlreadyAskedIsNoBreak) {
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(api.sendBreak(h, kFarFuture, stopped.get_token()));
  EXPECT_TRUE(api.sendBreak(h, std::chrono::milliseconds(1), {}));
  api.close(h);
}

// Two calls blocked at once, both ended by one abort: the first to wake must
// not swallow the other's wake-up.
TEST_F(OnePort, TransmitterWaitOneAbortEndsEveryCallInProgress) {
  pty.fillBuffer();
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  auto waiter = talmir::testsupport::runBounded("waiter", [&] {
    unsigned events = 0;
    return api.waitEvent(h, events, {});
  });
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x33);
  auto writer = talmir::testsupport::runBounded("writer", [&] {
    std::uint32_t written = 0;
    return api.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, {});
  });
  ASSERT_TRUE(waitForCalls(api, h, 2));
  ASSERT_TRUE(api.purge(h, kPurgeTxAbort));
  ASSERT_TRUE(waiter.finished());
  ASSERT_TRUE(writer.finished());
  EXPECT_FALSE(waiter.get());
  EXPECT_FALSE(writer.get());
  api.close(h);
}

// The blocking calls of the port, each with the stop token it is given.
struct BlockingCallCase {
  const char* name;
  std::function<bool(PortApi&, Handle, std::stop_token)> call;
};

const std::vector<BlockingCallCase>& blockingCalls() {
  static const std::vector<BlockingCallCase> calls = {
      {"Write",
       [](PortApi& a, Handle h, std::stop_token stop) {
         const std::vector<std::uint8_t> bytes(64 * 1024, 0x5A);
         std::uint32_t written = 0;
         return a.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, stop);
       }},
      {"WaitEvent",
       [](PortApi& a, Handle h, std::stop_token stop) {
         unsigned events = 0;
         return a.setEventMask(h, kEventTxEmpty) && a.waitEvent(h, events, stop);
       }},
      {"Watch",
       [](PortApi& a, Handle h, std::stop_token stop) {
         return a.watch(h, PortApi::Clock::now() + kFarFuture, stop);
       }},
  };
  return calls;
}

class PortCall : public testing::TestWithParam<BlockingCallCase> {
 protected:
  void SetUp() override {
    int error = 0;
    handle = api.open("COM3", error);
    ASSERT_NE(handle, kNoHandle) << std::strerror(error);
  }
  void TearDown() override { api.close(handle); }

  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();
  Handle handle = kNoHandle;
};

// On an idle line that would let each of them go ahead.
TEST_P(PortCall, StoppedBeforeItBeginsFailsAtOnceAndSendsNothing) {
  std::stop_source stop;
  stop.request_stop();
  auto result = talmir::testsupport::runBounded("result", [&] { return GetParam().call(api, handle, stop.get_token()); });
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
  EXPECT_TRUE(pty.readMaster(1, std::chrono::milliseconds(200)).empty());
}

// The master closed: the call ends on its own, whatever it waits for.
TEST_P(PortCall, HangUpEndsIt) {
  pty.fillBuffer();
  auto result = talmir::testsupport::runBounded("result", [&] { return GetParam().call(api, handle, {}); });
  ASSERT_TRUE(waitForCalls(api, handle, 1));
  pty.hangUp();
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
  // Once hung up, the next call does not wait either.
  EXPECT_FALSE(GetParam().call(api, handle, {}));
}

INSTANTIATE_TEST_SUITE_P(Calls, PortCall, testing::ValuesIn(blockingCalls()), CaseName());

// A stop belongs to one call: unlike an abort it leaves the port's other
// calls running.
TEST_F(OnePort, StopEndsOnlyTheCallItWasGivenTo) {
  std::stop_source stopped;
  auto endless = talmir::testsupport::runBounded("endless", [&] {
    return api.watch(h, PortApi::Clock::now() + kFarFuture, stopped.get_token());
  });
  // Returns true at its time unless something ends it first.
  auto timed = talmir::testsupport::runBounded("timed", [&] {
    return api.watch(h, PortApi::Clock::now() + std::chrono::seconds(1), {});
  });
  ASSERT_TRUE(waitForCalls(api, h, 2));
  stopped.request_stop();
  ASSERT_TRUE(endless.finished());
  EXPECT_FALSE(endless.get());
  ASSERT_TRUE(timed.finished());
  EXPECT_TRUE(timed.get());
  api.close(h);
}

TEST_F(OnePort, WatchReturnsTrueNoEarlierThanItsTime) {
  for (const auto wait : {std::chrono::microseconds(0), std::chrono::microseconds(300),
                          std::chrono::microseconds(30000)}) {
    const auto until = PortApi::Clock::now() + wait;
    EXPECT_TRUE(api.watch(h, until, {}));
    EXPECT_GE(PortApi::Clock::now(), until);
  }
  api.close(h);
}

// Output held on a full line: close neither waits for it nor for the write
// blocked on it. On a pseudo-terminal what the write handed over is the far
// end's already: it stays there to be read.
TEST_F(OnePort, CloseOfAFullLineEndsTheWriteAndReturns) {
  const std::size_t filled = pty.fillBuffer();
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x66);
  std::uint32_t written = 0;
  auto writer = talmir::testsupport::runBounded("writer", [&] {
    return api.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, {});
  });
  ASSERT_TRUE(waitForCalls(api, h, 1));
  auto closed = talmir::testsupport::runBounded("closed", [&] { return api.close(h); });
  ASSERT_TRUE(closed.finishedWithin(std::chrono::seconds(5)));
  EXPECT_TRUE(closed.get());
  ASSERT_TRUE(writer.finished());
  EXPECT_FALSE(writer.get());
  const std::size_t queued = filled + written;
  EXPECT_EQ(pty.readMaster(queued + 1, std::chrono::milliseconds(1000)).size(), queued);
}

}  // namespace
