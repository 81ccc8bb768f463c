#include "control_fixture.h"

#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::gentest {

ControlTest::ControlTest() {
  ports.addPort("COM3");
  ports.addPort("COM5", SlowDevice());
  ports.clearCalls();
}

testsupport::FakePorts::Device ControlTest::SlowDevice() {
  testsupport::FakePorts::Device device;
  device.refuseBaudAbove = 9600;
  return device;
}

std::vector<std::string> ControlTest::CallsFrom(std::size_t mark) const {
  const std::vector<std::string> all = ports.calls();
  return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
}

void ControlTest::StartStream() {
  window.userClick(generator::gmContinuous);
  control.ContGenBtnClick();
  ports.clearCalls();
  window.log.clear();
}

bool ControlTest::PortOpen() const { return serial::PortHandle.load() != platform::kNoHandle; }

std::vector<std::string> PrepareCalls(const std::string& port, const std::string& baud, bool dtr,
                                      bool rts, const std::string& was) {
  return {"open " + port,
          "getSettings " + port,
          "setSettings " + was + " 8N1 " + port,
          "getSettings " + port,
          "setSettings " + baud + " 8N1 " + port,
          std::string("escape ") + (dtr ? "SetDtr " : "ClrDtr ") + port,
          std::string("escape ") + (rts ? "SetRts " : "ClrRts ") + port};
}

}  // namespace talmir::gentest
