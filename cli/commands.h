#pragma once
// The three commands of talmir-cli, each returning the program's exit status.

#include <iosfwd>

#include "cli/options.h"

namespace talmir::cli {

// The ports that open, a line each (PortLine: "COM3<TAB>/dev/ttyUSB0 -
// FT232R USB UART", then the by-id link and USB vendor:product where there
// are ones), then under "Not available:" the devices that would not, with why.
int RunList(std::ostream& out);

// The window's read-out for the command's divisor and pattern, with the
// locale's decimal separator unless the command asks for '.', and in the
// units of the window's language (ChosenLanguage).
int RunReadout(const ReadoutCommand& command, std::ostream& out);

// Sends as the window's mode does, through generation control and the
// worker, until the run has ended: by itself (a single frame, the end of a
// series, the stream's time), by a failure of the port, or by SIGINT,
// SIGTERM, SIGHUP, SIGPIPE or SIGQUIT, which are Stop. Closes the port as Stop does. `progress`: show
// the progress line on `err`.
int RunSend(const SendCommand& command, std::ostream& err, bool progress);

}  // namespace talmir::cli
