#pragma once
// The commands of talmir-cli, each returning the program's exit status.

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
// the progress line on `err`. A rate of the chip's own that the port's
// device does not make is refused first, with the nearest it does make
// (kExitUsage), and nothing is opened; so is a stream whose time is shorter
// than one frame at its rate.
int RunSend(const SendCommand& command, std::ostream& err, bool progress);

// RunSend for a command of breaks: each held for its length by the steady
// clock, the gap between them idle, until the train is over, the port fails
// ("Port does not send a break", kExitPortStopped) or a stop signal ends the
// break in force at once. The line is idle when the port closes.
int RunSendBreak(const SendCommand& command, std::ostream& err);

// RunSend for a command that asks for a frequency: the best setting the
// port takes (115200 / divisor or a rate of its chip's own; the solver's
// ranking), told on `err` before the port opens. Where the port refuses the
// setting's rate ("Bad baud rate", nothing sent), the next of the solver's
// table at another rate is tried and told; with every one refused, the
// last refusal is the status. A frequency none reaches within the tolerance
// is refused with the nearest (kExitUsage), and nothing is opened.
int RunSendAtFrequency(const SendCommand& command, std::ostream& err, bool progress);

// The solver's table of settings for the frequency on `out`; a frequency
// that nothing reaches within the tolerance is refused on `err` with the
// nearest setting (kExitUsage). Opens no port.
int RunSolve(const SolveCommand& command, std::ostream& out, std::ostream& err);

}  // namespace talmir::cli
