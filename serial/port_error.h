#pragma once
// The reason a port would not open, in words a user can act on: the
// system's reason, who holds the port where that is known, and what to do
// where there is something to do. One formatter per language; the window
// picks its own, the command line keeps English.

#include <string>

#include "platform/port_refusal.h"

namespace talmir::serial {

// "Device or resource busy: locked by pid 1234 (LCK..ttyUSB0)." and the
// hint on the next line: serial devices belong to the dialout group, a busy
// port is open in another program, a vanished device was unplugged, a lock
// file that is no lock may be removed. Empty for error 0.
std::string EnglishReason(const platform::PortRefusal& why);
// The same in Russian.
std::string RussianReason(const platform::PortRefusal& why);

using ReasonFormat = std::string (*)(const platform::PortRefusal&);
// The formatter ReasonText uses from now on; EnglishReason until set.
// Call it before the first port is probed, on the main thread.
void UseReasonFormat(ReasonFormat format);
// `why` in the language chosen.
std::string ReasonText(const platform::PortRefusal& why);

// EnglishReason of errno `error` alone.
std::string PortErrorText(int error);

}  // namespace talmir::serial
