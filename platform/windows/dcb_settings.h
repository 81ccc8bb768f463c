#pragma once
// The port layer's settings as a Win32 DCB, and back.

#include <windows.h>

#include "platform/port_api.h"

namespace talmir::platform {

// The port's DCB now; false when it has none (no COM port, or gone).
bool readDcb(HANDLE port, DCB& out);

// The DCB for `settings` on top of `base`: framing as asked, binary, every
// flow control off, DTR and RTS as the program set them.
DCB dcbFor(const DCB& base, const PortSettings& settings, bool dtr, bool rts);

// `found` made raw: its rate and framing as they were, binary, no flow
// control, DTR and RTS as found.
DCB rawDcb(const DCB& found);

// The record a DCB stands for.
PortSettings settingsOf(const DCB& dcb);

// Whether the driver kept the rate and framing as `asked`: a driver (or
// wine) may take a rate it cannot make and keep another.
bool keptAsAsked(const DCB& asked, const DCB& now);

// The lines as a DCB leaves them.
inline bool dtrOn(const DCB& dcb) { return dcb.fDtrControl == DTR_CONTROL_ENABLE; }
inline bool rtsOn(const DCB& dcb) { return dcb.fRtsControl == RTS_CONTROL_ENABLE; }

}  // namespace talmir::platform
