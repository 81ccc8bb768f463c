// Giving a device back: as open found it, the driver's UART record too,
// with what a USB adapter's chip or a slow UART's FIFO still holds ended
// where the close asks.
#include <thread>

#include "platform/device_buffer.h"
#include "platform/linux/interrupted_call.h"
#include "platform/linux/posix_ports.h"

namespace talmir::platform {
namespace {

// The longest a close waits for the frames in a UART's FIFO.
constexpr std::chrono::nanoseconds kFifoWaitLimit = std::chrono::milliseconds(50);

}  // namespace

void PosixPorts::release(Entry& e, bool ending) {
  const int fd = e.fd();
  // A break's own clear may have found the handle closed already.
  if (e.breakOn) term::setBreak(fd, false);
  // Output held by flow control would make the kernel's close wait for it
  // (up to 30 s on a serial port): it goes first. A pseudo-terminal's close
  // never waits, and what its flush would discard is no output of ours but
  // what the far end has not read yet.
  if (!e.pty) term::flushOutput(fd);
  const bool fifoOutlastsClose = e.latched.divisor != 0 && !letFifoEmpty(e);
  const bool sending = ending && e.output.maySend;
  AdapterStop stop = sending ? e.stop : AdapterStop{};
  // The 8250's close would wait for that FIFO in our place: tty_port_close_start
  // calls tty_wait_until_sent for up to closing_wait, and uart_wait_until_sent
  // polls tx_empty until the last frame has left, clamped only at twice the
  // FIFO's line time and ended by a pending signal. The rate given back
  // below takes over the latch at once (serial8250_do_set_termios does not
  // wait for the transmitter), so that wait lasts as long as the former rate
  // makes it: seconds where that one is slow too. Cut short, the close goes
  // on to serial8250_do_shutdown, whose serial8250_clear_fifos
  // (UART_FCR_CLEAR_XMIT) drops the frames still in the FIFO; only the one
  // already in the shift register finishes by itself.
  if (sending && fifoOutlastsClose) stop.cutDrain = true;
  if (stop.cutDrain) ++drainsCut_;
  if (stop.reopenAtRateZero) {
    // Rate 0 drops DTR and RTS and, unlike the saved rate, keeps them down
    // through the next open; the chip's buffer still goes out at the rate
    // it has until that open's reset.
    term::restoreAtRateZero(fd, e.claim.found());
  } else {
    // The former rate before the driver's record: the latch then goes from
    // the divisor to that rate's, where the record first would load 38400's
    // on the way. A record in force that names 38400 loads our divisor
    // again, which changes nothing on the line.
    term::restore(fd, e.claim.found());
  }
  if (e.latched.found && e.latched.divisor != 0) uartIo_.write(fd, *e.latched.found);
  // Cut short, the close does not wait for the chip to send its buffer:
  // seconds at slow rates, with the caller (the window's Stop) frozen
  // meanwhile. The reset comes still under our lock file, so that no other
  // program takes the device between the two opens.
  const std::string device = e.device();
  e.claim.end(stop.cutDrain, [&] {
    if (stop.reopenAtRateZero) resetChip(device);
  });
}

void PosixPorts::resetChip(const std::string& device) {
  const int fd = openChecked(device);
  // Refused (the device went, another program took it): nothing to reset.
  if (fd < 0) return;
  // The chip is empty now; its transfers are gone with the first close.
  closeWithoutDrain(fd);
}

bool PosixPorts::letFifoEmpty(const Entry& e) {
  // A purge leaves the UART's FIFO as it is: its frames go out at the rate
  // they were meant for where that takes little time. At slow rates a
  // close does not wait for them.
  const std::chrono::nanoseconds fifoTime = framesLineTime(transmitBufferBytes(identities_.of(e.device())),
                                                           static_cast<double>(kDivisorBase) / e.latched.divisor);
  if (fifoTime > kFifoWaitLimit) return false;
  const auto until = Clock::now() + fifoTime + kTxEmptyPoll;
  bool empty = false;
  while (term::transmitterEmpty(e.fd(), empty) == 0 && !empty && Clock::now() < until) {
    std::this_thread::sleep_for(kTxEmptyPoll);
  }
  return true;
}

}  // namespace talmir::platform
