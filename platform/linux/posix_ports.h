#pragma once
// The port layer on Linux: terminal devices through termios2 and ioctls.
//
// Each open port is an entry {fd, abort eventfd, calls in progress} behind a
// Handle from a counter that never repeats. A call first takes the entry
// (failing at once when the handle is closed or unknown) and holds it until
// it returns; close marks the entry closed, ends the calls that wait (abort
// eventfd), waits until none holds it and only then closes the descriptors.
// So the worker may write or wait on a port while the main thread purges or
// closes it.
//
// Blocking calls (write, waitEvent, watch) run on a non-blocking descriptor
// and poll it together with the abort eventfd. An abort is counted: a call
// remembers the count when it starts and ends once the count has moved, so
// an abort always ends the calls that were running when it came, and never
// one that starts later. A call's stop token wakes the same poll but moves
// no count, so it ends that call alone.
//
// Open refuses a device that another program uses, and finds that out
// before it changes anything: a UUCP lock file of a live process, another
// process with the device open (/proc), a flock, TIOCEXCL. It keeps the
// device's settings as they were, and close puts them back.
//
// A rate given as 115200 / divisor goes to a 16550-class UART through its
// own divisor latch (the driver's custom divisor), so that its line carries
// the exact quotient; the driver's record is put back at close. Any other
// device is asked for the integer rate, and refused it when its rate model
// says it would come no closer than 5 % (line_rate.h).
//
// A probe of many ports looks at /proc once for all of them.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "platform/port_api.h"
#include "platform/port_map.h"
#include "platform/linux/termios2.h"
#include "platform/linux/uart_info.h"
#include "platform/linux/uucp_lock.h"

namespace talmir::platform {

class PosixPorts final : public PortApi {
 public:
  // `lockDir` is where the UUCP lock files live, `sysfsTty` the devices'
  // folders in sysfs; `uartIo` reaches the UART drivers' records.
  explicit PosixPorts(PortMap map, std::string lockDir = "/run/lock",
                      std::string sysfsTty = "/sys/class/tty", UartIo& uartIo = systemUartIo());
  // Closes the ports still open.
  ~PosixPorts() override;
  PosixPorts(const PosixPorts&) = delete;
  PosixPorts& operator=(const PosixPorts&) = delete;

  using PortApi::open;
  using PortApi::write;
  Handle open(const std::string& name, int& error) override;
  bool close(Handle h) override;
  bool getSettings(Handle h, PortSettings& out) override;
  bool setSettings(Handle h, const PortSettings& settings) override;
  bool escape(Handle h, LineFunction f) override;
  bool setEventMask(Handle h, unsigned mask) override;
  bool waitEvent(Handle h, unsigned& events, std::stop_token stop) override;
  bool purge(Handle h, unsigned flags) override;
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
             std::atomic<std::uint32_t>& written, std::stop_token stop) override;
  bool watch(Handle h, Clock::time_point until, std::stop_token stop) override;
  bool transmitChar(Handle h, std::uint8_t byte) override;
  bool status(Handle h, PortStatus& out) override;
  LineRate lineRate(const std::string& name, std::uint32_t divisor) override;
  std::string describe(const std::string& name) override;
  // Main thread, like open: the map it brings up to date is open's.
  std::vector<int> probe(const std::vector<std::string>& names) override;
  bool present(Handle h) override;

  // The calls running on `h` now (0 for a closed handle): lets a test wait
  // until another thread is inside a write or a wait before it purges.
  int callsInProgress(Handle h) const;

 private:
  struct Entry {
    std::string path;  // as the map has it: a link's removal counts as the device's
    int fd = -1;
    int abortFd = -1;  // eventfd: wakes calls that poll when an abort, a stop or close comes
    bool pty = false;  // a pseudo-terminal's slave: no queue to count
    std::string device;  // the device's own path, links resolved
    // The UART driver's record as open found it, and as the layer left it;
    // none where the driver keeps none, or the device is no UART of ours.
    std::optional<UartInfo> uartFound;
    UartInfo uartNow;
    std::uint32_t divisor = 0;  // set by the latch: the rate is 115200 / divisor
    term::Saved saved{};  // the device's settings before open, put back at close
    UucpLock lock;
    int inFlight = 0;
    bool closing = false;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort and the close
    unsigned eventMask = 0;
    bool charPending = false;  // a transmitChar byte the port did not take yet
    std::uint8_t pendingChar = 0;
  };
  class Call;  // holds an entry for the duration of one call

  // Opens and claims the device behind `path` into `e`; 0, or the errno
  // with nothing left behind. `openers`, when given, is what other
  // processes had open a moment ago, instead of a look at /proc now.
  int openDevice(const std::string& path, Entry& e, const std::set<dev_t>* openers = nullptr);
  // The device behind `name` in the map.
  std::string devicePath(const std::string& name) const;
  enum class Wake { Ready, Ended, Failed };
  // Waits up to `timeout` for `events` on the port, for the call's stop or
  // for an abort after the call began.
  Wake pollPort(const Call& call, short events, std::chrono::nanoseconds timeout);
  bool ended(const Call& call);
  // Hands the pending transmitChar byte to the port if it takes it now;
  // true when none is left waiting.
  bool sendPendingChar(Entry& e);
  // The bytes the driver holds and whether all output has left; false when
  // the port does not answer.
  static bool outputSent(const Entry& e, std::uint32_t& queued, bool& sent);
  static void signalAbort(Entry& e);
  void release(Entry& e);

  // What the device at `device` (links resolved) is, read from sysfs once
  // until the next probe, which may find other devices behind the paths: a
  // click that refreshes the read-out's note reads no sysfs file.
  DeviceIdentity identityOf(const std::string& device);
  enum class Latch { Set, Unavailable, Failed };
  // Sets the port to 115200 / settings.divisor through the UART's latch.
  Latch setLatched(Entry& e, const PortSettings& settings);
  // Puts the UART's record as `info` says; false when the driver refused.
  bool putUart(Entry& e, const UartInfo& info);

  mutable std::mutex mapMutex_;  // probe may bring the map up to date
  PortMap map_;
  std::string lockDir_;
  std::string sysfsTty_;
  UartIo& uartIo_;
  mutable std::mutex mutex_;
  // Devices whose driver refused its latch: they get the integer rate.
  std::set<std::string> latchRefused_;
  std::map<std::string, DeviceIdentity> identities_;  // identityOf's, by device
  std::condition_variable released_;
  std::map<Handle, std::unique_ptr<Entry>> entries_;
  Handle nextHandle_ = 1;
};

}  // namespace talmir::platform
