#pragma once
// Generation control, the divisor editor and the pattern editor wired to the
// real worker as the window wires them, so that tests and the benchmark act
// as a user does: a start button, a cell click, the Stop button. The
// caller's thread is the main thread.

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/generator_rig.h"
#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"

namespace talmir::gentest {

class UserPath : public GeneratorRig {
 public:
  // `ports`: the port layer to install for the rig's life, if any.
  explicit UserPath(platform::PortApi* ports = nullptr);
  ~UserPath();

  // The divisor field now reads `divisor`, as if typed.
  void SetDivisor(const std::string& divisor);
  // A click on the cell of data bit 0.
  void ClickBit0() { pattern_->Bit0Click(); }
  // A row of the frequency dialog chosen: `pattern` at `rate`.
  void ApplySetting(std::uint8_t pattern, const platform::PortRate& rate);
  // How long the window takes to draw a cell, as a real one paints; none by
  // default.
  void setCellDrawTime(std::chrono::microseconds time);

 private:
  class Editors;
  std::unique_ptr<Editors> editors_;
  std::unique_ptr<settings::DivisorEditor> divisor_;
  std::unique_ptr<settings::PatternEditor> pattern_;
};

}  // namespace talmir::gentest
