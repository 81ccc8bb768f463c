#pragma once
// A port layer of simulated serial ports on the real clock, for tests and
// benchmarks of what only a UART shows: a queue the driver counts, a FIFO
// that a purge cannot reach, a line held by flow control, a true rate.
//
// Each port is a SimLine (see sim_line.h for the two shapes) worked out from
// std::chrono::steady_clock whenever a call or a query comes: no thread runs
// per port. Blocking calls wait on a condition variable until the moment the
// model computes they can go on; purge with kPurgeTxAbort, close, unplug and
// their stop_token end them at once.
//
// As the POSIX layer: handles are never reused and a call on a closed or
// unknown handle fails at once (EBADF); an abort is counted, so it ends the
// calls running when it came and never one that starts later; close ends the
// calls still running, waits until they have left, then releases the port.
// A failing call leaves its errno for lastError() on the calling thread:
// ENOENT (no such port), EBUSY (open already; a transmitChar byte waits),
// EINVAL (refused argument), ECANCELED (ended by abort, close or stop), EIO
// (unplugged), EBADF (closed or unknown handle).
//
// The rate a frame is timed at is the settings' baud rate times the port's
// rate factor; a frame lasts 1 start bit, the data bits, a parity bit if
// any, and 1 or 2 stop bits. Opening raises DTR and RTS, closing drops them
// and gives the port back the settings it had before the open, as a tty does.
// Safe to use from several threads; it must outlive every call made on it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port_api.h"
#include "tests/support/sim_line.h"

namespace talmir::testsupport {

class SimUart final : public platform::PortApi {
 public:
  // With `logCalls`, every call is noted for calls(); off, nothing is kept
  // or formatted, so a long benchmark run is not slowed.
  explicit SimUart(bool logCalls = false);

  // Adds a closed port, idle at 9600 8N1. Replaces an earlier one of that
  // name that is not open. False, changing nothing, when one is open under
  // that name or the profile is not workable.
  bool addPort(const std::string& name, const Profile& profile);

  // The controls below take the name of an added port and throw
  // std::out_of_range for any other.

  // Drops (true) or raises CTS; see SimLine::hold for what each shape does.
  void holdLine(const std::string& name, bool held);
  // The device goes away: from now on every call on the port but close fails
  // (EIO), calls blocked in it end at once, open fails (ENOENT) until the
  // port is added again, describe() gives "". What was not on the line yet
  // is lost.
  void unplug(const std::string& name);
  // Sets the rate factor (1.03: a line 3 % fast); false for one not above 0.
  bool setRateFactor(const std::string& name, double factor);
  // The frames and idle stretches since the last take, worked out to now.
  Record take(const std::string& name);
  // When the line goes idle given no further calls (SimLine::idleAt).
  SimTime lineBusyUntil(const std::string& name);
  struct Lines {
    bool dtr = false;
    bool rts = false;
  };
  Lines lines(const std::string& name) const;
  // Waits until `calls` calls are blocked in write, waitEvent or watch on
  // the port; false when they are not after `limit`.
  bool waitUntilBlocked(const std::string& name, int calls,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

  // "open COM3", "write COM3 8", "purge COM3 4", "status <closed>", ...
  std::vector<std::string> calls() const;
  void clearCalls();

  // The errno of this thread's last failing call (0 before any).
  static int lastError();

  using PortApi::open;
  using PortApi::write;
  platform::Handle open(const std::string& name, int& error) override;
  bool close(platform::Handle h) override;
  bool getSettings(platform::Handle h, platform::PortSettings& out) override;
  // Refuses (EINVAL) a rate of 0 and data bits outside 5..8. A frame on the
  // line keeps its timing; the next one has the new rate.
  bool setSettings(platform::Handle h, const platform::PortSettings& settings) override;
  bool escape(platform::Handle h, platform::LineFunction f) override;
  bool setEventMask(platform::Handle h, unsigned mask) override;
  // Returns at the moment the transmitter becomes empty (SimLine::txEmpty);
  // at once when it is. EINVAL when kEventTxEmpty is not armed.
  bool waitEvent(platform::Handle h, unsigned& events, std::stop_token stop) override;
  bool purge(platform::Handle h, unsigned flags) override;
  // Hands over what fits at once; when the buffer is full, waits until the
  // driver counts fewer bytes than the profile's wake-up mark (as poll and a
  // blocking write on a tty do) and hands over more.
  bool write(platform::Handle h, const std::uint8_t* data, std::uint32_t count,
             std::atomic<std::uint32_t>& written, std::stop_token stop) override;
  bool watch(platform::Handle h, Clock::time_point until, std::stop_token stop) override;
  // EBUSY while an earlier byte waits.
  bool transmitChar(platform::Handle h, std::uint8_t byte) override;
  bool status(platform::Handle h, platform::PortStatus& out) override;
  std::string describe(const std::string& name) override;

 private:
  struct Port {
    Port(const Profile& p, SimTime now);

    Profile profile;
    // Before the line, which is timed from it.
    platform::PortSettings settings{9600, 8, platform::Parity::None, false,
                                    platform::StopBits::One};
    SimLine line;
    platform::PortSettings settingsAtOpen;
    double rateFactor = 1.0;
    platform::Handle handle = platform::kNoHandle;
    bool closing = false;
    bool unplugged = false;
    unsigned eventMask = 0;
    Lines lines;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort, the close
    int inFlight = 0;          // blocking calls inside, which close waits for
    int blocked = 0;           // of those, the ones waiting
  };
  class BlockingCall;
  // Wakes the waiting calls when a stop is requested. Made before the lock
  // is taken and gone after it is released: it takes the lock itself, at
  // once when the stop came already.
  struct Waker {
    SimUart* sim;
    void operator()() const;
  };
  using StopWake = std::stop_callback<Waker>;

  // Notes `err` for lastError(); returns false.
  static bool fail(int err);

  // The port behind an open handle, or nullptr (EBADF). Notes the call.
  Port* find(platform::Handle h, std::string_view what, std::string_view detail = {});
  // find, then EIO for an unplugged port.
  Port* usable(platform::Handle h, std::string_view what, std::string_view detail = {});
  Port& named(const std::string& name);
  void note(std::string_view what, std::string_view name, std::string_view detail);
  // Retimes the line from the port's settings and rate factor.
  void retime(Port& port, SimTime now);

  const bool logCalls_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;         // state that may let a waiting call go on
  std::condition_variable blockedChanged_;  // for waitUntilBlocked
  std::map<std::string, Port> ports_;
  std::vector<std::string> calls_;
  platform::Handle nextHandle_ = 1;
};

}  // namespace talmir::testsupport
