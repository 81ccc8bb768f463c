#pragma once
// The program's working parts, built and wired in one place: the generator
// (the worker and generation control) and the two editors. main owns it and
// gives it to the window, which delivers its controls' events to the
// handlers here. The worker lives exactly as long as this object.

#include "Main/form_windows.h"
#include "generator/generator.h"
#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"

class Program {
 public:
  // What the parts need of the window.
  struct Windows {
    talmir::generator::GenerationWindow& generation;
    talmir::settings::DivisorWindow& divisor;
    talmir::settings::PatternWindow& pattern;
  };

  // Starts the worker. `post` runs a call on the main thread later; the
  // worker's hand-overs (end of a series, a dead port) reach generation
  // control through it.
  Program(Windows windows, talmir::generator::PostToMain post);
  // With the main window's `windows` as all three. Make it after the window,
  // so that it goes first.
  Program(FormWindows& windows, talmir::generator::PostToMain post);
  // Stops a running mode unless Freeze did, then releases the worker,
  // promptly whatever it was doing (the generator's own end).
  ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  talmir::generator::GenerationControl& generation() { return generator_.control(); }
  talmir::settings::DivisorEditor& divisor() { return divisor_; }
  talmir::settings::PatternEditor& pattern() { return pattern_; }
  talmir::generator::WorkerControl& worker() { return generator_.worker(); }
  // How far the series or stream now going has got on the line.
  const talmir::generator::SeriesProgress& progress() const { return generator_.progress(); }

  // The window's close: Stop, then the worker is held for good and makes no
  // further port call. A second call does nothing.
  void Freeze() { generator_.Freeze(); }
  bool frozen() const { return generator_.frozen(); }

 private:
  talmir::generator::Generator generator_;  // first: the editors hold its worker
  talmir::settings::DivisorEditor divisor_;
  talmir::settings::PatternEditor pattern_;
};
