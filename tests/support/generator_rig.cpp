#include "tests/support/generator_rig.h"


namespace talmir::gentest {

GeneratorRig::GeneratorRig(platform::PortApi* ports) : state_(ports) {
  generator::WorkerEvents events;
  events.seriesDone = [this](std::uint64_t run) {
    ++seriesDone;
    control->SeriesDone(run);
  };
  events.portFailed = [this](std::uint64_t run) {
    ++portFailed;
    control->PortFailed(run);
  };
  worker = std::make_unique<generator::TGenThread>(queue.poster(), std::move(events));
  control = std::make_unique<generator::GenerationControl>(window, *worker);
}

GeneratorRig::~GeneratorRig() { Shut(); }

void GeneratorRig::CloseLikeWindow() {
  control->StopGenBtnClick();
  worker->Suspend();
  worker.reset();
}

void GeneratorRig::Shut() {
  if (control == nullptr) return;
  if (worker != nullptr) CloseLikeWindow();
  queue.drain();
  control.reset();
}

}  // namespace talmir::gentest
