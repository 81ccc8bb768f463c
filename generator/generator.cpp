#include "generator/generator.h"

namespace talmir::generator {

Generator::Generator(GenerationWindow& window, PostToMain post)
    : worker_(std::make_unique<TGenThread>(
          std::move(post), WorkerEvents{[this](std::uint64_t run) { control_.SeriesDone(run); },
                                        [this](std::uint64_t run) { control_.PortFailed(run); }})),
      control_(window, *worker_) {}

Generator::~Generator() {
  Freeze();
  // Released while generation control, which its hand-overs reach, is still there.
  worker_.reset();
}

void Generator::Freeze() {
  if (frozen_) return;
  frozen_ = true;
  control_.StopGenBtnClick();
  worker_->Suspend();
}

}  // namespace talmir::generator
