#pragma once
// The operations the program performs on a serial port, as one small interface.
//
// The serial routines, the generator and the divisor editor reach a port only
// through this layer. The program runs on its system's implementation (linux/, windows/); tests of
// the layers above install the recording fake instead (installPorts).
//
// Every operation returns true on success and false on failure. None throws,
// prints or shows anything.
//
// Threads: any call may run on any thread, and a close or a purge ends the
// calls another thread has running on the handle. One rule more (the worker
// rule, worker_rule.h): on a port the worker uses, the main thread calls
// open, close and setSettings only while the worker is held. The state of a
// port's settings that getSettings reads on the worker (the rate a UART's
// latch was set to) is shared through that rule alone; the layers check it
// where they write that state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/line_rate.h"
#include "platform/port_refusal.h"

namespace talmir::platform {

// An id for one open port. Ids are never handed out twice, so a handle that
// has been closed fails every call at once and can never reach another device,
// even when the system reuses the file descriptor behind it.
using Handle = std::int64_t;
inline constexpr Handle kNoHandle = -1;

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, Two };

// The port's framing and rate, read and written as a whole. Settings the
// record does not carry (flow control, special characters, input modes)
// stay as the port has them when the record is written back.
struct PortSettings {
  std::uint32_t baudRate = 0;  // bits per second
  std::uint8_t byteSize = 0;   // data bits, 5..8
  Parity parity = Parity::None;
  bool parityCheck = false;    // check the parity of received bytes
  StopBits stopBits = StopBits::One;
  // When not 0: the rate asked for is exactly 115200 / divisor, and baudRate
  // its integer part. A UART set by its own latch then carries the exact
  // quotient; any other port gets baudRate.
  std::uint32_t divisor = 0;

  friend bool operator==(const PortSettings&, const PortSettings&) = default;
};

// Purge flags, combinable.
inline constexpr unsigned kPurgeTxAbort = 1;  // end a write or a wait in progress, on any thread
inline constexpr unsigned kPurgeTxClear = 4;  // discard output the port has not sent yet

// Events a wait can be armed for.
inline constexpr unsigned kEventTxEmpty = 4;  // the last byte of the output has left the transmitter

enum class LineFunction : std::uint8_t { SetDtr, ClrDtr, SetRts, ClrRts };

struct PortStatus {
  bool txCharWaiting = false;  // a byte from transmitChar has not been handed to the driver yet
  // The driver counts the bytes it still holds (a UART or a USB adapter); a
  // pseudo-terminal does not, and reports 0 whatever waits.
  bool queueReported = false;
  std::uint32_t outQueue = 0;  // bytes waiting in the driver's output queue
  // Everything handed over has left: the queue is empty and, where the driver
  // reports it, so is the transmitter's shift register.
  bool txEmpty = false;
};

class PortApi {
 public:
  virtual ~PortApi() = default;

  using Clock = std::chrono::steady_clock;

  // Opens the port that `name` (COM1..COM16) stands for, exclusively, for
  // reading and writing, raw (every byte reaches the line as it is, no
  // software flow control). kNoHandle when the name maps to nothing, the
  // device is not a terminal, or another program has it open; `error` then
  // receives the reason as an errno (ENOENT, EACCES, EBUSY, ...), else 0; on
  // Windows a system error without such a meaning is its code's negative.
  virtual Handle open(const std::string& name, int& error) = 0;
  Handle open(const std::string& name) {
    int error = 0;
    return open(name, error);
  }
  // The same, with who holds the port where the layer knows it. This one
  // knows only the errno.
  virtual Handle open(const std::string& name, PortRefusal& why);
  // Releases the port: ends the calls still running on the handle, discards
  // the output not yet sent (so a line held by flow control cannot make the
  // close wait) and gives the device back the settings it had before open.
  virtual bool close(Handle h) = 0;
  // The port's current settings.
  virtual bool getSettings(Handle h, PortSettings& out) = 0;
  // Applies every field of the record at once. Fails when the port refuses any
  // of them, a rate that the driver does not apply exactly among them. On a
  // port the worker uses, only while the worker is held.
  virtual bool setSettings(Handle h, const PortSettings& settings) = 0;
  // Raises or drops DTR or RTS at once.
  virtual bool escape(Handle h, LineFunction f) = 0;
  // Arms the events that waitEvent waits for (kEventTxEmpty).
  virtual bool setEventMask(Handle h, unsigned mask) = 0;
  // Blocks until an armed event occurs; `events` receives what happened.
  // Fails when nothing is armed, when the port hangs up or fails, or when
  // `stop`, a purge with kPurgeTxAbort or the close of the handle ends the
  // wait. A stop requested before the call ends it at once.
  virtual bool waitEvent(Handle h, unsigned& events, std::stop_token stop) = 0;
  // kPurgeTxAbort and/or kPurgeTxClear.
  virtual bool purge(Handle h, unsigned flags) = 0;
  // Blocks until all `count` bytes have been handed to the port, or `stop`,
  // a purge with kPurgeTxAbort or the close ends the write. `written` counts
  // what has been handed over, from 0, as the write goes: another thread may
  // follow a long write through it. False when it did not hand over all of them.
  virtual bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
                     std::atomic<std::uint32_t>& written, std::stop_token stop) = 0;
  // The same, for a caller that only wants the count once the write is over.
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written,
             std::stop_token stop) {
    std::atomic<std::uint32_t> progress{0};
    const bool ok = write(h, data, count, progress, std::move(stop));
    written = progress.load();
    return ok;
  }
  // Blocks until `until` while watching the port: true then; false at once
  // when the port hangs up or fails, or when `stop`, a purge with
  // kPurgeTxAbort or the close ends the watch.
  virtual bool watch(Handle h, Clock::time_point until, std::stop_token stop) = 0;
  // Puts the line into break (TX held at space, low at an adapter's pin)
  // or lets it back to idle (mark), at once. A close lets a break in force
  // go first. This one sends none: false.
  virtual bool setBreak(Handle h, bool on);
  // A break of `length`: set, held while our steady clock runs `length` (a
  // watch, so `stop`, a purge with kPurgeTxAbort or the close end it at
  // once), then cleared, whatever ended it. False when the port refused
  // the break, failed, or the break was ended early; the line is idle again
  // either way. An abort that comes while the break is being set ends it
  // too: the system's layers hold one call from the set to the clear; this
  // one, for layers that serve one thread, is a set, a watch and a clear.
  virtual bool sendBreak(Handle h, Clock::duration length, std::stop_token stop);
  // Sends one byte ahead of other output; returns without waiting for it.
  virtual bool transmitChar(Handle h, std::uint8_t byte) = 0;
  // The port's status, with the flag of a transmitChar byte still waiting.
  virtual bool status(Handle h, PortStatus& out) = 0;
  // Why the port last failed a write, a wait or a watch, as the system said
  // it (an errno: EIO for a port that hung up); 0 when it has not, or the
  // layer does not know. For the user, beneath "Port write failed".
  virtual int failure(Handle h);

  // What the line of the port `name` stands for carries once it is set to
  // 115200 / `divisor`, whether it is open or not. Unknown unless the layer
  // knows the device.
  virtual LineRate lineRate(const std::string& name, std::uint32_t divisor);
  // What the line of the port `name` carries once it is set to `rate` as a
  // rate of its chip's own (own_rate.h), whether it is open or not. Unknown
  // for a UART set by its latch and unless the layer knows the device.
  virtual MadeRate ownRate(const std::string& name, std::uint32_t rate);
  // What the rate models need to know of the device `name` stands for: the
  // one look-up behind lineRate and ownRate, for a caller that weighs many
  // rates. An empty identity unless the layer knows the device.
  virtual PortDevice portDevice(const std::string& name);

  // For the user: the device the name stands for, with its product name where
  // known ("/dev/ttyUSB0 - FT232R USB UART"). Empty for an unknown name.
  virtual std::string describe(const std::string& name) = 0;
  // The path of the device the name stands for; empty for an unknown name,
  // or where the layer reaches its ports by no path.
  virtual std::string devicePath(const std::string& name) const;

  // Whether each of `names` would open now: 0 for one that opened (it is
  // closed again at once, with its settings as they were) or the errno open
  // gave. Names that stand for the system's devices first take in the
  // devices that came or went. Leave out the ports open through this layer:
  // the probe would be refused by them. This one opens and closes each.
  virtual std::vector<int> probe(const std::vector<std::string>& names);
  // The same, with who holds each port where the layer knows it. This one
  // knows only the errnos.
  virtual std::vector<PortRefusal> probeReasons(const std::vector<std::string>& names);
  // Whether the device `h` was opened on is still there: reachable by the
  // path its name stands for, and not hung up. A pseudo-terminal whose link
  // was removed still takes output, but the user's port is gone. This one
  // knows no device that goes away: true.
  virtual bool present(Handle h);

 protected:
  // sendBreak's course, from a layer's own set or clear (`put(on)`) and
  // watch (`watchUntil(until)`, true when it ran to `until`): the until is
  // taken once the break is in force, so the length is the time between the
  // set and the clear as the line shows it, and the clear comes whatever
  // ended the watch.
  template <typename Put, typename WatchUntil>
  static bool holdBreak(Clock::duration length, Put put, WatchUntil watchUntil) {
    if (!put(true)) return false;
    const bool held = watchUntil(Clock::now() + length);
    const bool cleared = put(false);
    return held && cleared;
  }
};

// The system's own layer (linux/ or windows/ defines it), made on first use,
// so that the port map is read from the environment as it is then. Never
// destroyed: the worker may still hold a call on it while the program exits,
// and the system releases the ports with the process.
PortApi& systemPorts();
// The system's text for an error value of open or probe ("Permission
// denied", "Access is denied"), without a full stop.
std::string systemErrorText(int error);
// The layer in use: the system's unless a test installed another.
PortApi& ports();
// Installs `api` for the whole process (nullptr restores the system's layer).
// Call it only while no other thread uses the layer.
void installPorts(PortApi* api);

}  // namespace talmir::platform
