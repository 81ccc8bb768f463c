// Calls that block on one thread, ended by a purge or the close on another:
// what the worker and the main thread do to one port at the same time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

enum class Ender { PurgeAbort, PurgeAbortAndClear, Close };

std::string enderName(const testing::TestParamInfo<Ender>& row) {
  switch (row.param) {
    case Ender::PurgeAbort: return "PurgeAbort";
    case Ender::PurgeAbortAndClear: return "PurgeAbortAndClear";
    case Ender::Close: return "Close";
  }
  return "?";
}

class BlockedCall : public testing::TestWithParam<Ender> {
 protected:
  void SetUp() override {
    handle = api.open("COM3");
    ASSERT_NE(handle, kNoHandle) << PosixPorts::lastErrorText();
    filled = pty.fillBuffer();
  }
  void TearDown() override {
    if (GetParam() != Ender::Close) api.close(handle);
  }

  // Waits until `calls` calls run on the port, so that what follows happens
  // while they are inside the layer.
  bool waitForCalls(int calls) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (api.callsInProgress(handle) < calls) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  void end() {
    switch (GetParam()) {
      case Ender::PurgeAbort: ASSERT_TRUE(api.purge(handle, kPurgeTxAbort)); break;
      case Ender::PurgeAbortAndClear:
        ASSERT_TRUE(api.purge(handle, kPurgeTxAbort | kPurgeTxClear));
        break;
      case Ender::Close: ASSERT_TRUE(api.close(handle)); break;
    }
  }

  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  PosixPorts& api = env.ports();
  Handle handle = kNoHandle;
  std::size_t filled = 0;
};

struct WriteResult {
  bool ok;
  std::uint32_t written;
};

TEST_P(BlockedCall, WriteOnAFullLineEndsPromptly) {
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x55);
  auto result = std::async(std::launch::async, [&] {
    std::uint32_t written = 0;
    const bool ok = api.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    return WriteResult{ok, written};
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
  const WriteResult r = result.get();
  EXPECT_FALSE(r.ok);
  EXPECT_LT(r.written, bytes.size());
  if (GetParam() == Ender::Close) {
    EXPECT_FALSE(api.getSettings(handle, *std::make_unique<PortSettings>()));
  } else {
    // The port goes on working: the next write is not ended by the old abort.
    // A clear may have dropped part of what was queued.
    const std::size_t queued = filled + r.written;
    const auto left = pty.readMaster(queued, std::chrono::milliseconds(1000)).size();
    if (GetParam() == Ender::PurgeAbort) {
      EXPECT_EQ(left, queued);
    } else {
      EXPECT_LE(left, queued);
    }
    const std::uint8_t more[2] = {0x0A, 0x0B};
    std::uint32_t written = 0;
    EXPECT_TRUE(api.write(handle, more, 2, written));
    EXPECT_EQ(pty.readMaster(2), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  }
}

TEST_P(BlockedCall, TransmitterWaitEndsPromptly) {
  ASSERT_TRUE(api.setEventMask(handle, kEventTxEmpty));
  auto result = std::async(std::launch::async, [&] {
    unsigned events = 0;
    return api.waitEvent(handle, events);
  });
  ASSERT_TRUE(waitForCalls(1));
  end();
  ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

INSTANTIATE_TEST_SUITE_P(Enders, BlockedCall,
                         testing::Values(Ender::PurgeAbort, Ender::PurgeAbortAndClear, Ender::Close),
                         enderName);

TEST(TransmitterWait, ReturnsOnceTheFarEndHasTakenTheBytes) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  PosixPorts& api = env.ports();
  const Handle h = api.open("COM3");
  ASSERT_NE(h, kNoHandle);
  const std::size_t filled = pty.fillBuffer();
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  auto result = std::async(std::launch::async, [&] {
    unsigned events = 0;
    const bool ok = api.waitEvent(h, events);
    return ok && events == kEventTxEmpty;
  });
  EXPECT_EQ(pty.readMaster(filled).size(), filled);
  ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(result.get());
  api.close(h);
}

// Two calls blocked at once, both ended by one abort: the first to wake must
// not swallow the other's wake-up.
TEST(TransmitterWait, OneAbortEndsEveryCallInProgress) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  PosixPorts& api = env.ports();
  const Handle h = api.open("COM3");
  ASSERT_NE(h, kNoHandle);
  pty.fillBuffer();
  ASSERT_TRUE(api.setEventMask(h, kEventTxEmpty));
  auto waiter = std::async(std::launch::async, [&] {
    unsigned events = 0;
    return api.waitEvent(h, events);
  });
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x33);
  auto writer = std::async(std::launch::async, [&] {
    std::uint32_t written = 0;
    return api.write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
  });
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (api.callsInProgress(h) < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
  }
  ASSERT_EQ(api.callsInProgress(h), 2);
  ASSERT_TRUE(api.purge(h, kPurgeTxAbort));
  ASSERT_EQ(waiter.wait_for(kDeadline), std::future_status::ready);
  ASSERT_EQ(writer.wait_for(kDeadline), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
  EXPECT_FALSE(writer.get());
  api.close(h);
}

}  // namespace
