#pragma once
// The worker as the handlers see it. The worker is created when the window
// has been built and released when it closes; requests made outside that
// time, by events still queued at the close, reach no thread.

#include <cstdint>

#include "generator/worker_control.h"

class WorkerLink final : public talmir::generator::WorkerControl {
 public:
  void attach(talmir::generator::WorkerControl* worker) { worker_ = worker; }

  void Suspend() override {
    if (worker_ != nullptr) worker_->Suspend();
  }
  void Resume() override {
    if (worker_ != nullptr) worker_->Resume();
  }
  void BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) override {
    if (worker_ != nullptr) worker_->BeginRun(run, mode, seriesFrames);
  }
  void EndRun() override {
    if (worker_ != nullptr) worker_->EndRun();
  }
  void PatternChanged() override {
    if (worker_ != nullptr) worker_->PatternChanged();
  }

 private:
  talmir::generator::WorkerControl* worker_ = nullptr;
};
