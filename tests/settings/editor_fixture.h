#pragma once
// The two editors wired as the window wires them, over in-memory ports with
// one port COM3, the real generation control and a recording worker.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "generator/gen_state.h"
#include "generator/generation_control.h"
#include "tests/support/fake_ports.h"
#include "serial/serial_port.h"
#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"
#include "tests/settings/fake_divisor_field.h"
#include "tests/settings/fakes.h"
#include "tests/settings/journal.h"
#include "tests/support/program_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/recording_worker.h"

namespace talmir::settings::test {

class EditorFixture {
 public:
  EditorFixture();
  EditorFixture(const EditorFixture&) = delete;
  EditorFixture& operator=(const EditorFixture&) = delete;

  // Opens COM3 as a single frame leaves it: open, generator idle. The
  // journal starts empty afterwards.
  void openPort();
  // Starts a continuous stream on COM3 through generation control.
  void startStream();
  // The rate COM3 runs at now.
  std::uint32_t portRate() const;

  testsupport::FakePorts ports;
  testsupport::ProgramState state{&ports};
  Journal journal{ports};
  FakeDivisorField field{journal};
  testsupport::RecordingWorker worker{ports};
  // Generation control's view of the window; its divisor and own rate are
  // the field's, copied in at each start.
  gentest::RecordingWindow generationWindow;
  generator::GenerationControl generation{generationWindow, worker};
  DivisorEditor divisor{field, generation, worker};
  FakeCells cells;
  PatternEditor pattern{cells, divisor, worker};
};

}  // namespace talmir::settings::test
