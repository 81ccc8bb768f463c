#pragma once
// The generator as a front end runs it: the worker wired to generation
// control, which it hands the end of a series and a dead port. The window's
// program and the command line each hold one. The worker lives exactly as
// long as this object.

#include <memory>

#include "generator/gen_thread.h"
#include "generator/generation_control.h"
#include "generator/generation_window.h"

namespace talmir::generator {

class Generator {
 public:
  // Starts the worker. `post` runs a call on the main thread later; the
  // worker's hand-overs reach generation control through it.
  Generator(GenerationWindow& window, PostToMain post);
  // Freezes unless that was done, then releases the worker, promptly
  // whatever it was doing.
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  GenerationControl& control() { return control_; }
  WorkerControl& worker() { return *worker_; }
  // How far the series or stream now going has got on the line.
  const SeriesProgress& progress() const { return worker_->progress(); }

  // The end of the front end: Stop, then the worker is held for good and
  // makes no further port call. A second call does nothing.
  void Freeze();
  bool frozen() const { return frozen_; }

 private:
  std::unique_ptr<TGenThread> worker_;  // first: generation control holds it
  GenerationControl control_;
  bool frozen_ = false;
};

}  // namespace talmir::generator
