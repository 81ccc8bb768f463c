#pragma once
// Recording stand-ins for the worker, the generation window and the cells.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/generation_window.h"
#include "generator/worker_control.h"
#include "settings/pattern_editor.h"
#include "tests/settings/fake_divisor_field.h"
#include "tests/settings/journal.h"

namespace talmir::settings::test {

class FakeWorker final : public generator::WorkerControl {
 public:
  explicit FakeWorker(Journal& journal) : journal_(journal) {}

  void Suspend() override {
    ++suspends_;
    ++held_;
    maxHeld_ = std::max(maxHeld_, held_);
    journal_.note("suspend");
  }
  void Resume() override {
    ++resumes_;
    --held_;
    journal_.note("resume");
  }
  void BeginRun(std::uint64_t, std::int32_t, int) override { journal_.note("begin run"); }
  void EndRun() override { journal_.note("end run"); }
  void PatternChanged() override { journal_.note("pattern changed"); }

  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }
  int held() const { return held_; }
  int maxHeld() const { return maxHeld_; }

 private:
  Journal& journal_;
  int suspends_ = 0;
  int resumes_ = 0;
  int held_ = 0;
  int maxHeld_ = 0;
};

// Generation control's view of the window: the port COM3, the divisor from
// the same field the editor keeps, a series of one frame, lines unticked.
class FakeGenerationWindow final : public generator::GenerationWindow {
 public:
  FakeGenerationWindow(Journal& journal, const FakeDivisorField& field)
      : journal_(journal), field_(field) {}

  std::string portName() const override { return "COM3"; }
  std::string divisorText() const override { return field_.divisorText(); }
  std::string seriesText() const override { return "1"; }
  bool dtrTicked() const override { return false; }
  bool rtsTicked() const override { return false; }
  void pressModeButton(std::int32_t mode) override { journal_.note("mode button " + std::to_string(mode)); }
  void setToolPanelEnabled(bool enabled) override { journal_.note(enabled ? "panel on" : "panel off"); }
  void selectAndFocusSeries() override { journal_.note("focus series"); }
  void showError(std::string_view text, std::string_view, std::string_view) override {
    journal_.note("generation error " + std::string(text));
  }
  bool keepAlive(std::chrono::milliseconds) override { return true; }

 private:
  Journal& journal_;
  const FakeDivisorField& field_;
};

// The ten cells: the glyph each shows (-1 before the first) and every redraw.
class FakeCells final : public PatternWindow {
 public:
  void SetCellGlyph(int cell, int glyph) override {
    glyphs.at(static_cast<std::size_t>(cell - 1)) = glyph;
    redrawn.push_back(cell);
  }

  std::array<int, kCellCount> glyphs{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<int> redrawn;
};

}  // namespace talmir::settings::test
