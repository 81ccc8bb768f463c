#pragma once
// The one open serial port of the program, and the routines that open, set up
// and close it. They return 1 for success and 0 for failure, never throw and
// never show anything: their callers decide what the user sees.
//
// All of them run on the main thread except WaitTxEmpty, which the worker
// calls. The worker reads PortHandle for its own port calls, so the routines
// that change which port is open or how it is set (OpenPort, SetRate,
// ClosePort) run only while the worker is held (platform/worker_rule.h).

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/port_api.h"
#include "platform/port_rate.h"

namespace talmir::serial {

// The open port, platform::kNoHandle (-1) when none is open. Only these
// routines write it.
extern std::atomic<platform::Handle> PortHandle;
// The settings record OpenPort and SetRate read from the port, change and
// write back whole.
extern platform::PortSettings PortDCB;

// What the open reports beside those two. Main thread only, like the
// routines that write it.
struct PortOpening {
  // The name the port in PortHandle was opened by; empty while none is open.
  std::string name;
  // Why the last OpenPort could not open its port (an errno, and who holds
  // the port where the layer knows it); error 0 when it opened.
  platform::PortRefusal refusal;
};
const PortOpening& Opening();

// A port whose device exists but would not open, and why (an errno, and
// who holds it where that is known).
struct RefusedPort {
  std::string name;
  int error = 0;
  platform::PortRefusal why = platform::refusalOf(error);
};

// Appends to `items` the names COM1..COM16 of the ports that open now, in
// ascending order; each is closed again at once. No port is open afterwards.
// `refused` receives the names whose device exists but did not open.
void EnumPorts(std::vector<std::string>& items, std::vector<RefusedPort>& refused);
void EnumPorts(std::vector<std::string>& items);

// Closes the open port, if any, then opens `name` and sets it to 8 data bits,
// no parity, one stop bit, leaving its rate and lines as they were.
// 0 when the open failed (no port open then; Opening().refusal says why) or
// when the settings could not be read or written (the port then stays open
// in PortHandle).
int OpenPort(const std::string& name);

// Puts `rate` on the open port. A divisor sets 115200 / divisor: exactly,
// on a UART that the layer sets by its own latch, else the integer
// quotient; 0 for a divisor outside 1..65535 (the port is not touched), or
// when the port could come no closer than 5 % to it. A rate of the chip's
// own sets that many baud; 0 for a device that makes no rate of its own or
// does not make this one within platform::kOwnRateTolerance (not touched).
// 0 also with no port open, or when the port refuses the rate; the port
// then keeps its former settings.
int SetRate(const platform::PortRate& rate);

// Closes the open port, if any.
void ClosePort();

// Raise or drop a line of the open port; 0 when that failed.
int SetDTR();
int ClrDTR();
int SetRTS();
int ClrRTS();

// Returns once the last byte written has left the transmitter: 1 then, 0 when
// the wait could not be armed, the port hung up, or `stop`, a purge or the
// close ended the wait.
int WaitTxEmpty(std::stop_token stop = {});

// Back to the state at start: no port open, PortDCB zero, Opening() empty,
// no rate refused.
// For tests.
void ResetPortState();

}  // namespace talmir::serial
