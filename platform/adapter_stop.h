#pragma once
// How the close of a port that was still sending ends the output on a USB
// serial adapter, by the adapter's Linux driver.
//
// A purge (tcflush) empties only the host's queue: none of these drivers
// passes it on to the chip, whose own buffer (256 bytes on an FT232R) then
// goes on to the line. The kernel's close first waits for it: for the
// host's queue and the transfers in flight, then, where the driver can ask
// the chip (ftdi_sio, cp210x), until the chip reports its transmitter
// empty, up to the port's closing_wait (30 s; changing it needs
// CAP_SYS_ADMIN). Both waits end at a signal, and the close then goes on:
// the driver kills its transfers and drops DTR and RTS (HUPCL). What empties
// the chip itself:
// - ftdi_sio: the reset request (FTDI's purge of both buffers) that the
//   device's first open sends, and only that one; so the device is closed
//   and opened once more. That open raises DTR and RTS unless the saved rate
//   is 0, and a later change of rate from 0 raises them too, so the close
//   leaves the device at rate 0 (its own settings otherwise) with both low.
// - pl2303: its first open resets the chip's data pipes (vendor requests 8
//   and 9, or the HXN's reset register), as ftdi_sio's does; whether that
//   empties the transmit buffer is not published. Its driver cannot ask the
//   chip, so its close waits for the host side alone.
// - cp210x: its close purges the chip (CP210X_PURGE) once the wait is over;
//   only the wait has to be cut short, and the settings go back as found.
// - ch341 and the others: no request of the driver purges the chip, and
//   none waits for it; the close stays as it is.
// The program's next open sets the rate itself, so the rate of 0 left
// behind costs it nothing.

#include "platform/device_identity.h"

namespace talmir::platform {

struct AdapterStop {
  // The close's wait for the output to drain is cut short.
  bool cutDrain = false;
  // The device is opened and closed once more, with its rate left at 0, so
  // that its first open empties the chip.
  bool reopenAtRateZero = false;

  friend bool operator==(const AdapterStop&, const AdapterStop&) = default;
};

// The way to stop `device` when output may still be on its way; for a
// device that no such driver serves (a UART, a pseudo-terminal), none.
AdapterStop adapterStopFor(const DeviceIdentity& device);

}  // namespace talmir::platform
