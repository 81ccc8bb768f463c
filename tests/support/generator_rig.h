#pragma once
// Generation control wired to the real worker thread, the way the window wires
// them, with the caller's thread standing in for the main thread: it runs the
// worker's posted calls when it pumps `queue`. The port layer is the one
// given, or the one the caller installed before (pseudo-terminals).

#include <memory>

#include "generator/gen_thread.h"
#include "generator/generation_control.h"
#include "tests/support/main_queue.h"
#include "tests/support/recording_window.h"
#include "tests/support/program_state.h"

namespace talmir::gentest {

class GeneratorRig {
  testsupport::ProgramState state_;  // first: made before the worker, gone after it

 public:
  // From a clean state: no port open, idle, pattern 0x55, `ports` installed
  // when given.
  explicit GeneratorRig(platform::PortApi* ports = nullptr);
  // Shut() unless that has been done.
  ~GeneratorRig();
  GeneratorRig(const GeneratorRig&) = delete;
  GeneratorRig& operator=(const GeneratorRig&) = delete;

  // What the window does at close: Stop, hold the worker, release it.
  void CloseLikeWindow();
  // Closes like the window (unless that has been done) and runs what the
  // worker left posted. A second call does nothing.
  void Shut();

  RecordingWindow window;
  MainQueue queue;
  int seriesDone = 0;  // hand-overs that reached generation control
  int portFailed = 0;
  std::unique_ptr<generator::TGenThread> worker;
  std::unique_ptr<generator::GenerationControl> control;
};

}  // namespace talmir::gentest
