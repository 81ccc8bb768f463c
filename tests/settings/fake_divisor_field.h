#pragma once
// The divisor field, the read-out label, the Stop button and the error box of
// the window, in memory, with the field's contract: five digit positions,
// written right-aligned, and a write that changes what the field shows runs
// the editor's change handler, nested, before it returns.

#include <array>
#include <string>
#include <vector>

#include "settings/divisor_editor.h"
#include "settings/divisor_window.h"
#include "tests/settings/journal.h"

namespace talmir::settings::test {

class FakeDivisorField final : public DivisorWindow {
 public:
  static constexpr int kPositions = 5;
  // Deeper nesting than this is an editor that never settles.
  static constexpr int kMaxNesting = 6;

  explicit FakeDivisorField(Journal& journal) : journal_(journal) {}

  // The editor whose BaudEditChange the field's changes run.
  void attach(DivisorEditor* editor) { editor_ = editor; }

  // Shows `text` right-aligned without raising a change, as the window
  // description's initial text does.
  void show(const std::string& text);
  // What the positions show, '_' for an empty one: "0123_".
  std::string shown() const;

  // The user types `digit` into `position` (0 = leftmost) / clears one
  // position / clears every position; each raises a change at once.
  void type(int position, char digit);
  void clear(int position);
  void clearAll();

  // While set, writes are recorded but the field keeps what it shows.
  void setStuck(bool stuck) { stuck_ = stuck; }
  void setSeparator(std::string separator) { separator_ = std::move(separator); }
  void setPortName(std::string port) { port_ = std::move(port); }
  void setUnits(line::ReadoutUnits units) { units_ = std::move(units); }

  // Texts the editor wrote, in order, and the captions it showed.
  const std::vector<std::string>& writes() const { return writes_; }
  const std::vector<std::string>& readouts() const { return readouts_; }
  int stopPresses() const { return stopPresses_; }
  // The last note of the line shown beside the read-out.
  const line::LineNote& lineNote() const { return lineNote_; }
  // Whether the field was last said to be in force (it starts so).
  bool divisorInForce() const { return ownRate_ == 0; }
  // The deepest nesting of change handlers seen.
  int maxNesting() const { return maxNesting_; }

  std::string divisorText() const override;
  void setDivisorText(const std::string& text) override;
  void setReadout(const std::string& caption) override;
  void setLineNote(const line::LineNote& note) override { lineNote_ = note; }
  void setOwnRateInForce(std::uint32_t ownRate) override {
    ownRate_ = ownRate;
    journal_.note(ownRate == 0 ? "divisor in force" : "own rate " + std::to_string(ownRate) + " in force");
  }
  std::uint32_t ownRateInForce() const override { return ownRate_; }
  std::string portName() const override { return port_; }
  std::string decimalSeparator() const override { return separator_; }
  line::ReadoutUnits readoutUnits() const override { return units_; }
  void pressStopButton() override;
  void showError(std::string_view text, std::string_view caption, std::string_view detail) override;

 private:
  using Positions = std::array<char, kPositions>;  // ' ' for empty

  static Positions rightAligned(const std::string& text);
  // Makes `next` what the field shows and runs the change handler when that
  // differs from before.
  void change(const Positions& next);

  Journal& journal_;
  DivisorEditor* editor_ = nullptr;
  Positions positions_{' ', ' ', ' ', ' ', ' '};
  std::string separator_ = ".";
  std::string port_;
  line::LineNote lineNote_;
  line::ReadoutUnits units_;
  bool stuck_ = false;
  std::uint32_t ownRate_ = 0;
  int nesting_ = 0;
  int maxNesting_ = 0;
  int stopPresses_ = 0;
  std::vector<std::string> writes_;
  std::vector<std::string> readouts_;
};

}  // namespace talmir::settings::test
