#include "thread_fixture.h"

#include <algorithm>
#include <thread>


namespace talmir::gentest {

ThreadTest::ThreadTest() : GeneratorRig(&ports) {
  ports.addPort("COM3");
  ports.addPort("COM5");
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
