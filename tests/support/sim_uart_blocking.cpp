#include "tests/support/sim_uart.h"

#include <cerrno>

// The calls that may block: write, waitEvent and watch.
namespace talmir::testsupport {

using platform::Handle;

void SimUart::Waker::operator()() const {
  std::lock_guard guard(sim->mutex_);
  sim->changed_.notify_all();
}

// Holds the port for one blocking call: counts it in flight for close, and
// remembers the aborts it started after.
class SimUart::BlockingCall {
 public:
  BlockingCall(SimUart& sim, std::unique_lock<std::mutex>& lock, Port& port,
               const std::stop_token& stop)
      : sim_(sim), lock_(lock), port_(port), stop_(stop), since_(port.aborts) {
    ++port_.inFlight;
  }
  ~BlockingCall() {
    if (waiting_) --port_.blocked;
    if (--port_.inFlight == 0 && port_.closing) sim_.changed_.notify_all();
  }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

  // True, with the reason for lastError, once the call has to end.
  bool ended() const {
    int reason = 0;
    if (stop_.stop_requested() || port_.aborts != since_) reason = ECANCELED;
    else if (port_.unplugged) reason = EIO;
    if (reason != 0) fail(reason);
    return reason != 0;
  }

  // Waits until `holds(now)`, waking at the moment `when()` computes; false
  // when the call is ended first.
  template <class Holds, class When>
  bool waitUntil(Holds holds, When when) {
    for (;;) {
      const SimTime now = SimClock::now();
      port_.line.advance(now);
      // The end first: a purge that aborts and clears also empties the
      // transmitter, and the wait must report the abort.
      if (ended()) return false;
      if (holds(now)) return true;
      if (!waiting_) {
        waiting_ = true;
        ++port_.blocked;
        sim_.blockedChanged_.notify_all();
      }
      const SimTime wake = when();
      if (wake == SimTime::max()) sim_.changed_.wait(lock_);
      else sim_.changed_.wait_until(lock_, wake);
    }
  }

 private:
  SimUart& sim_;
  std::unique_lock<std::mutex>& lock_;
  Port& port_;
  const std::stop_token& stop_;
  const std::uint64_t since_;
  bool waiting_ = false;
};

bool SimUart::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                    std::atomic<std::uint32_t>& written, std::stop_token stop) {
  written.store(0);
  StopWake wake(stop, Waker{this});
  std::unique_lock lock(mutex_);
  Port* port = usable(h, "write", logCalls_ ? std::to_string(count) : std::string());
  if (port == nullptr) return false;
  if (count != 0 && data == nullptr) return fail(EINVAL);
  BlockingCall call(*this, lock, *port, stop);
  SimLine& line = port->line;
  const std::uint32_t mark = port->profile.wakeBelow;
  if (count != 0) port->maySend = true;
  std::uint32_t done = 0;
  for (;;) {
    if (call.ended()) return false;
    done += line.accept(SimClock::now(), data + done, count - done);
    written.store(done);
    if (done == count) return true;
    if (!call.waitUntil(
            [&line, mark](SimTime) { return line.room() > 0 && line.outQueue() < mark; },
            [&line, mark] { return line.writableAt(mark); }))
      return false;
  }
}

bool SimUart::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  events = 0;
  StopWake wake(stop, Waker{this});
  std::unique_lock lock(mutex_);
  Port* port = usable(h, "waitEvent");
  if (port == nullptr) return false;
  if ((port->eventMask & platform::kEventTxEmpty) == 0) return fail(EINVAL);
  BlockingCall call(*this, lock, *port, stop);
  SimLine& line = port->line;
  if (!call.waitUntil([&line](SimTime) { return line.txEmpty(); },
                      [&line] { return line.txEmptyAt(); }))
    return false;
  port->maySend = false;
  events = platform::kEventTxEmpty;
  return true;
}

bool SimUart::watch(Handle h, Clock::time_point until, std::stop_token stop) {
  StopWake wake(stop, Waker{this});
  std::unique_lock lock(mutex_);
  Port* port = usable(h, "watch");
  if (port == nullptr) return false;
  BlockingCall call(*this, lock, *port, stop);
  return call.waitUntil([until](SimTime now) { return now >= until; }, [until] { return until; });
}

}  // namespace talmir::testsupport
