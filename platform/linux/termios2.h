#pragma once
// The terminal ioctls of the port layer. The kernel's termios2 (any rate via
// BOTHER) comes from <asm/termbits.h>, which clashes with <termios.h>; its
// single user is termios2.cpp, and the rest of the layer sees only these
// functions. Each returns 0 on success or the errno of the failing call.

#include <cstdint>
#include <functional>

#include "platform/port_api.h"

namespace talmir::platform::term {

// The device's whole terminal state, kept to be put back at close. Opaque
// here: the kernel's struct lives in termios2.cpp only.
struct Saved {
  alignas(8) unsigned char bytes[64];
};

// Reads the state of `fd` into `out`: 0 when `fd` is a terminal that answers
// TCGETS2. Changes nothing.
int save(int fd, Saved& out);

// Puts back a state from save() with TCSETS2, which applies it at once: the
// draining TCSETSW2 could wait on output held by flow control.
int restore(int fd, const Saved& saved);

// The same with the rate 0 (B0) in place of the saved one: the driver drops
// DTR and RTS, and a USB adapter's driver sends the chip no new rate.
int restoreAtRateZero(int fd, const Saved& saved);

// Raw mode, derived from `from`: no output processing (every byte goes out
// as it is), no input processing, no echo, no signals, no software flow
// control (IXON, IXOFF, IXANY off), the receiver on and modem status lines
// ignored. Rate, framing and hardware flow control (CRTSCTS) stay as in
// `from`.
int makeRaw(int fd, const Saved& from);

int readSettings(int fd, PortSettings& out);

// Changes only what the record says, writes it and reads it back. EINVAL for
// a record with a rate of 0 (unless the port has 0 already) or a byte size
// outside 5..8; ERANGE when the driver applied something else, in which
// case the former settings are put back. Some drivers (CP210x, PL2303)
// report the rate they really made in place of the one asked for:
// `rateTaken`, when given, says whether such a rate will do.
int writeSettings(int fd, const PortSettings& settings,
                  const std::function<bool(std::uint32_t applied)>& rateTaken = {});

// TIOCEXCL / TIOCNXCL: refuse (or allow again) further opens of the device.
int setExclusive(int fd, bool exclusive);

// TIOCGEXCL: whether the device refuses further opens. Root's open passes
// that refusal, so this is how root learns that another program set it.
int isExclusive(int fd, bool& exclusive);

// Raises or drops DTR or RTS, as `f` says.
int setLine(int fd, LineFunction f);

// Holds the line in break or lets it go (TIOCSBRK, TIOCCBRK), at once; the
// driver times nothing, unlike tcsendbreak's length of its own choosing.
int setBreak(int fd, bool on);

// Discards the output not yet sent (TCFLSH, TCOFLUSH).
int flushOutput(int fd);

// Bytes in the output queue (TIOCOUTQ).
int outputQueue(int fd, std::uint32_t& bytes);

// Whether the transmitter's shift register is empty (TIOCSERGETLSR). The
// errno (ENOTTY, EINVAL, ENOIOCTLCMD) when the driver does not report it.
int transmitterEmpty(int fd, bool& empty);

}  // namespace talmir::platform::term
