// The worker rule as the tests check it: the routines that change the open
// port pass wherever the worker is held, idle or released, and a change made
// while the worker may be in a port call ends the program, naming the routine.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "generator/worker_control.h"
#include "generator/worker_gate.h"
#include "serial/serial_port.h"
#include "tests/support/case_name.h"
#include "thread_fixture.h"

namespace talmir::gentest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

TEST(WorkerGateHeld, FollowsTheRunAndTheRelease) {
  generator::WorkerGate gate;
  EXPECT_TRUE(gate.Held());  // no run to serve: a call would find it over
  gate.Publish({1, generator::gmContinuous, 0});
  EXPECT_FALSE(gate.Held());
  gate.Publish({});
  EXPECT_TRUE(gate.Held());
  gate.Publish({2, generator::gmSeries, 5});
  gate.Release();
  EXPECT_TRUE(gate.Held());
}

struct ChangeCase {
  const char* name;
  std::function<int()> change;  // one of the routines, its result
  const char* routine;          // as the breach names it
};

class PortChange : public ThreadTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  // A stream whose write the port holds: the worker is inside a port call.
  void StreamInWrite() {
    testsupport::FakePorts::Device blocking;
    blocking.blockWrites = true;
    ports.addPort("COM3", blocking);
    control->ContGenBtnClick();
    ASSERT_TRUE(ports.waitForBlockedWrite());
  }
};

TEST_P(PortChange, WhileTheWorkerWritesIsABreach) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StreamInWrite();
  EXPECT_DEATH(GetParam().change(), std::string("worker rule broken: ") + GetParam().routine);
  control->StopGenBtnClick();
}

TEST_P(PortChange, BetweenTheStreamsWritesIsABreach) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  control->ContGenBtnClick();
  ASSERT_TRUE(Eventually([&] { return !ports.written("COM3").empty(); }));
  EXPECT_DEATH(GetParam().change(), std::string("worker rule broken: ") + GetParam().routine);
  control->StopGenBtnClick();
}

TEST_P(PortChange, WithTheWorkerHeldPasses) {
  StreamInWrite();
  {
    const generator::WorkerHold held(*worker);
    EXPECT_EQ(GetParam().change(), 1);
  }
  control->StopGenBtnClick();
}

TEST_P(PortChange, WithNoRunGoingPasses) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  EXPECT_EQ(GetParam().change(), 1);
}

TEST_P(PortChange, AfterTheReleasePasses) {
  ASSERT_EQ(serial::OpenPort("COM3"), 1);
  control->ContGenBtnClick();
  worker->Suspend();
  worker.reset();
  EXPECT_EQ(GetParam().change(), 1);
}

int CloseAndSay() {
  serial::ClosePort();
  return serial::PortHandle.load() == platform::kNoHandle ? 1 : 0;
}

INSTANTIATE_TEST_SUITE_P(Routines, PortChange,
                         ::testing::Values(ChangeCase{"OpenPort", [] { return serial::OpenPort("COM5"); }, "OpenPort"},
                                           ChangeCase{"SetRate", [] { return serial::SetRate(platform::PortRate::OfDivisor(12)); },
                                                      "SetRate"},
                                           ChangeCase{"ClosePort", CloseAndSay, "ClosePort"}),
                         CaseName());

}  // namespace
}  // namespace talmir::gentest
