#pragma once
// Generation control with the real worker thread over in-memory ports; the
// test's thread is the main thread and pumps the worker's posted calls.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/generator_rig.h"
#include "tests/support/fake_ports.h"

namespace talmir::gentest {

// Made before the rig that uses them.
struct InMemoryPorts {
  testsupport::FakePorts ports;
};

class ThreadTest : public ::testing::Test, protected InMemoryPorts, protected GeneratorRig {
 protected:
  ThreadTest();

  // Calls in the log that reached no open port.
  int ClosedCalls() const;
  // Runs posted calls until `done`, for at most 10 s.
  bool PumpUntil(const std::function<bool()>& done) { return queue.pumpUntil(done); }
  // Waits for `done` without running posted calls, for at most 10 s.
  static bool Eventually(const std::function<bool()>& done);
};

}  // namespace talmir::gentest
