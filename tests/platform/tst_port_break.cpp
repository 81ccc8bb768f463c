// A break as the port layer makes it of its two calls: set, a watch on the
// steady clock, clear; against the recording fake, whose log shows the
// order and whose line says whether it is still held in break.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bounded_call.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_ports.h"

using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::FakePorts;

namespace {

constexpr auto kHour = std::chrono::hours(1);

class Break : public testing::Test {
 protected:
  void SetUp() override {
    fake.addPort("COM1");
    h = fake.open("COM1");
    ASSERT_NE(h, kNoHandle);
    fake.clearCalls();
  }
  // Waits until the break's watch has begun.
  bool watching() const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& call : fake.calls())
        if (call == "watch COM1") return true;
      std::this_thread::yield();
    }
    return false;
  }

  FakePorts fake;
  Handle h = kNoHandle;
};

TEST_F(Break, IsSetHeldForItsLengthThenCleared) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(fake.sendBreak(h, std::chrono::milliseconds(20), {}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"break on COM1", "watch COM1", "break off COM1"}));
  EXPECT_FALSE(fake.inBreak("COM1"));
}

// However a long break ends early, the line is let back to idle.
struct EndCase {
  const char* name;
  bool close;  // the close ends it; else the call's stop
};

class LongBreak : public Break, public testing::WithParamInterface<EndCase> {};

TEST_P(LongBreak, EndsAtOnceWithTheLineIdle) {
  std::stop_source stop;
  auto result = talmir::testsupport::runBounded("break", [&] { return fake.sendBreak(h, kHour, stop.get_token()); });
  ASSERT_TRUE(watching());
  EXPECT_TRUE(fake.inBreak("COM1"));
  if (GetParam().close) {
    EXPECT_TRUE(fake.close(h));
  } else {
    stop.request_stop();
  }
  ASSERT_TRUE(result.finished());
  EXPECT_FALSE(result.get());
  EXPECT_FALSE(fake.inBreak("COM1"));
}

INSTANTIATE_TEST_SUITE_P(Enders, LongBreak,
                         testing::Values(EndCase{"Stop", false}, EndCase{"Close", true}), CaseName());

TEST_F(Break, RefusedByThePortIsNoBreakAndNoWait) {
  FakePorts::Device refusing;
  refusing.refuseBreak = true;
  fake.updatePort("COM1", refusing);
  EXPECT_FALSE(fake.sendBreak(h, kHour, {}));
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"break on COM1"});
  EXPECT_FALSE(fake.inBreak("COM1"));
}

TEST_F(Break, ClosedHandleIsNoBreak) {
  ASSERT_TRUE(fake.close(h));
  EXPECT_FALSE(fake.sendBreak(h, std::chrono::milliseconds(1), {}));
  EXPECT_FALSE(fake.inBreak("COM1"));
}

}  // namespace
