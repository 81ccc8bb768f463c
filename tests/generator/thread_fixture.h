#pragma once
// Generation control with the real worker thread over in-memory ports; the
// test's thread is the main thread and pumps the worker's posted calls.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generator/gen_thread.h"
#include "generator/generation_control.h"
#include "main_queue.h"
#include "platform/fake_ports.h"
#include "recording_window.h"

namespace talmir::gentest {

class ThreadTest : public ::testing::Test {
 protected:
  ThreadTest();
  ~ThreadTest() override;

  // What the window does at close: Stop, hold the worker, release it.
  void CloseLikeWindow();
  // The port log without the aborts Suspend makes of a call in flight.
  std::vector<std::string> PortCalls() const;
  // Calls in the log that reached no open port.
  int ClosedCalls() const;
  // Runs posted calls until `done`, for at most 10 s.
  bool PumpUntil(const std::function<bool()>& done) { return queue.pumpUntil(done); }
  // Waits for `done` without running posted calls, for at most 10 s.
  static bool Eventually(const std::function<bool()>& done);

  platform::FakePorts ports;
  RecordingWindow window;
  MainQueue queue;
  int seriesDone = 0;  // hand-overs that reached generation control
  int portFailed = 0;
  std::unique_ptr<generator::TGenThread> worker;
  std::unique_ptr<generator::GenerationControl> control;
};

}  // namespace talmir::gentest
