#include "thread_fixture.h"

#include <algorithm>
#include <thread>

#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::gentest {

ThreadTest::ThreadTest() {
  platform::installPorts(&ports);
  serial::ResetPortState();
  generator::ResetGenState();
  ports.addPort("COM3");
  ports.addPort("COM5");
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

ThreadTest::~ThreadTest() {
  if (worker) CloseLikeWindow();
  queue.drain();
  control.reset();
  serial::ResetPortState();
  generator::ResetGenState();
  platform::installPorts(nullptr);
}

void ThreadTest::CloseLikeWindow() {
  control->StopGenBtnClick();
  worker->Suspend();
  worker.reset();
}

std::vector<std::string> ThreadTest::PortCalls() const {
  std::vector<std::string> calls = ports.calls();
  std::erase_if(calls, [](const std::string& call) { return call.rfind("purge 1 ", 0) == 0; });
  return calls;
}

int ThreadTest::ClosedCalls() const {
  const std::vector<std::string> calls = ports.calls();
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.find("<closed>") != std::string::npos;
  }));
}

bool ThreadTest::Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace talmir::gentest
