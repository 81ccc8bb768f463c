#include "Main/program.h"

#include "Main/main_form.h"

namespace gen = talmir::generator;

Program::Program(Windows windows, gen::PostToMain post)
    : worker_(std::make_unique<gen::TGenThread>(std::move(post), gen::WorkerEvents{
          [this](std::uint64_t run) { generation_.SeriesDone(run); },
          [this](std::uint64_t run) { generation_.PortFailed(run); }})),
      generation_(windows.generation, *worker_),
      divisor_(windows.divisor, generation_, *worker_),
      pattern_(windows.pattern, divisor_, *worker_) {}

Program::Program(TMainForm& form)
    : Program({form.windows(), form.windows(), form.windows()},
              [&form](std::function<void()> call) { form.post(std::move(call)); }) {}

Program::~Program() {
  Freeze();
  worker_.reset();
}

void Program::Freeze() {
  if (frozen_) return;
  frozen_ = true;
  generation_.StopGenBtnClick();
  worker_->Suspend();
}
