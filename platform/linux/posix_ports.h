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
// process with the device open (/proc), a flock, TIOCEXCL. It refuses
// terminals that are no serial line (terminal_kind.h), and a path that led
// to another device at the open than at those checks. It keeps the
// device's settings as they were, and close puts them back.
//
// Every open of a real port raises DTR and RTS, which resets a board wired
// to them. So a probe opens only devices this layer has not opened before;
// one it has, still the same node and device number, is looked at without
// an open: its mode (access), its lock file, other openers and flocks.
//
// A close of a USB adapter that may still be sending ends what its chip
// holds where the driver offers a way (adapter_stop.h): the close's drain
// wait is cut short, and an FTDI or PL2303 device is opened once more for
// the chip's reset and left at rate 0 with DTR and RTS low. A close after
// the output was seen to have left, and a probe, leave the device exactly
// as found.
//
// A rate given as 115200 / divisor goes to a 16550-class UART through its
// own divisor latch (the driver's custom divisor), so that its line carries
// the exact quotient; the driver's record is put back at close. Any other
// device is asked for the integer rate, and refused it when its rate model
// says it would come no closer than 5 % (line_rate.h).
//
// A probe of many ports looks at /proc once for all of them.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "platform/adapter_stop.h"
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
  Handle open(const std::string& name, PortRefusal& why) override;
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
  // The device behind `name` in the map.
  std::string devicePath(const std::string& name) const override;
  // Main thread, like open: the map it brings up to date is open's.
  std::vector<int> probe(const std::vector<std::string>& names) override;
  std::vector<PortRefusal> probeReasons(const std::vector<std::string>& names) override;
  bool present(Handle h) override;
  int failure(Handle h) override;

  // The calls running on `h` now (0 for a closed handle): lets a test wait
  // until another thread is inside a write or a wait before it purges.
  int callsInProgress(Handle h) const;
  // The devices this layer has opened so far, open and probe alike: a
  // test and the benchmark count what a probe opened.
  int deviceOpens() const;
  // Runs `hook` in each open after the device was checked and before it is
  // opened: a test changes the path there. Set it while no open runs.
  void beforeDeviceOpen(std::function<void()> hook) { beforeOpen_ = std::move(hook); }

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
    std::uint32_t wireRate = 0;  // the port's own rate that loads that latch
    term::Saved saved{};  // the device's settings before open, put back at close
    UucpLock lock;
    int inFlight = 0;
    bool closing = false;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort and the close
    unsigned eventMask = 0;
    std::atomic<int> failure{0};  // the errno of the last call the port failed
    // When the transmitter counts as empty though the driver does not say
    // so: set once the queue is seen empty, cleared by new output.
    std::optional<Clock::time_point> transmitterDue;
    bool charPending = false;  // a transmitChar byte the port did not take yet
    std::uint8_t pendingChar = 0;
    AdapterStop stop;  // how a close ends output still on its way
    // Output was handed over since the open, or since a wait last saw all
    // of it leave: the device may still be sending it.
    std::atomic<bool> maySend{false};
  };
  class Call;  // holds an entry for the duration of one call

  using Openers = std::map<dev_t, pid_t>;
  // Opens and claims the device behind `path` into `e`; error 0, or why
  // not with nothing left behind. `openers`, when given, is what other
  // processes had open a moment ago, instead of a look at /proc now.
  PortRefusal openDevice(const std::string& path, Entry& e, const Openers* openers = nullptr);
  // What a probe of `path` gives for a device this layer opened before,
  // without opening it; nothing when the device is new to it.
  std::optional<PortRefusal> recheck(const std::string& path, const Openers& openers);
  // A device as a check found it: its own path, links resolved, and node.
  struct Checked {
    std::string device;
    struct stat node {};
  };
  // The checks an open and a recheck share, up to the lock file: the path
  // leads to a character device that is a serial line, and no lock holds it.
  PortRefusal checkPath(const std::string& path, Checked& found);
  // The refusal for another process `pid` with the device open.
  static PortRefusal heldByProcess(pid_t pid);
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
  bool outputSent(Entry& e, std::uint32_t& queued, bool& sent);
  // Whether the line time of the device's buffer has passed since its
  // queue was first seen empty, for a transmitter that reports no end.
  bool transmitterOverdue(Entry& e);
  void forgetDrain(Entry& e);
  // Waits a short while for the frames a UART's FIFO still holds.
  void letFifoEmpty(const Entry& e);
  static void signalAbort(Entry& e);
  // Gives the device back and closes the descriptors; `ending` for the
  // close of a handle, which ends output still on its way as e.stop says.
  void release(Entry& e, bool ending = false);
  // Opens `device` once more and closes it, for the reset a USB adapter's
  // driver sends its chip at the device's first open.
  static void resetChip(const std::string& device);

  // What the device at `device` (links resolved) is, read from sysfs once
  // until the next probe, which may find other devices behind the paths: a
  // click that refreshes the read-out's note reads no sysfs file.
  DeviceIdentity identityOf(const std::string& device);
  enum class Latch { Set, Unavailable, Failed };
  // Sets the port to 115200 / settings.divisor through the UART's latch.
  Latch setLatched(Entry& e, const PortSettings& settings);
  // Sets the port to `wireRate`, the rate that loads the latch for
  // settings.divisor, with the rest of `settings`; false, and the entry as
  // it was, when the port refused.
  bool writeLatched(Entry& e, const PortSettings& settings, std::uint32_t wireRate);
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
  // The devices opened so far (their own paths), with their device numbers
  // then and what their open found wrong with the device itself (EIO, a
  // non-terminal), 0 when nothing.
  struct Known {
    dev_t rdev = 0;
    int deviceError = 0;
  };
  std::map<std::string, Known> known_;
  int deviceOpens_ = 0;
  std::function<void()> beforeOpen_;
  std::condition_variable released_;
  std::map<Handle, std::unique_ptr<Entry>> entries_;
  Handle nextHandle_ = 1;
};

}  // namespace talmir::platform
