#pragma once
// The system's reason for a port failure, in words a user can act on.

#include <string>

namespace talmir::serial {

// The text of errno `error` ("Permission denied"), followed by what to do
// where there is something to do: serial devices belong to the dialout
// group, a busy port is open in another program, a vanished device was
// unplugged. Empty for 0.
std::string PortErrorText(int error);

}  // namespace talmir::serial
