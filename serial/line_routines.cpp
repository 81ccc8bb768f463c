// The routines that act on the open port without changing which one it is.
// They do not check that a port is open: with none, the layer refuses the
// handle -1 and they report 0.
#include "serial/serial_port.h"

namespace talmir::serial {
namespace {

int line(platform::LineFunction f) {
  return platform::ports().escape(PortHandle, f) ? 1 : 0;
}

}  // namespace

int SetDTR() { return line(platform::LineFunction::SetDtr); }
int ClrDTR() { return line(platform::LineFunction::ClrDtr); }
int SetRTS() { return line(platform::LineFunction::SetRts); }
int ClrRTS() { return line(platform::LineFunction::ClrRts); }

int WaitTxEmpty(std::stop_token stop) {
  auto& api = platform::ports();
  if (!api.setEventMask(PortHandle, platform::kEventTxEmpty)) return 0;
  unsigned events = 0;
  return api.waitEvent(PortHandle, events, stop) ? 1 : 0;
}

}  // namespace talmir::serial
