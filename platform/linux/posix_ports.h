#pragma once
// The port layer on Linux: terminal devices through termios2 and ioctls.
//
// Each open port is an entry of the layer's PortTable (port_table.h), which
// keeps the handles and the lifetime of every call; an entry holds the
// device's claim (device_claim.h) and an eventfd that wakes its waiting
// calls. A close ends the calls still running, waits until none holds the
// entry and only then gives the device back.
//
// Blocking calls (write, waitEvent, watch) run on a non-blocking descriptor
// and poll it together with the eventfd, which an abort, a call's stop and
// the close write.
//
// Each job of the layer has its file: the calls on an open port
// (posix_ports.cpp); its settings, with a UART's latch
// (posix_ports_settings.cpp); what output still waits to go
// (posix_ports_output.cpp); giving the device back (posix_ports_release.cpp).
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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "platform/adapter_stop.h"
#include "platform/linux/device_claim.h"
#include "platform/linux/identity_cache.h"
#include "platform/linux/uart_info.h"
#include "platform/linux/wake_fd.h"
#include "platform/port_api.h"
#include "platform/port_map.h"
#include "platform/port_table.h"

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
  Handle open(const std::string& name, int& error) override;
  Handle open(const std::string& name, PortRefusal& why) override;
  bool close(Handle h) override;
  // The calls that return at once.
  bool escape(Handle h, LineFunction f) override;
  bool setEventMask(Handle h, unsigned mask) override;
  bool purge(Handle h, unsigned flags) override;
  // A pseudo-terminal takes a break and shows it nowhere: its driver has no
  // line to hold.
  bool setBreak(Handle h, bool on) override;
  // The calls that block, polling the port with the eventfd.
  bool sendBreak(Handle h, Clock::duration length, std::stop_token stop) override;
  bool waitEvent(Handle h, unsigned& events, std::stop_token stop) override;
  using PortApi::write;
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
             std::atomic<std::uint32_t>& written, std::stop_token stop) override;
  bool watch(Handle h, Clock::time_point until, std::stop_token stop) override;
  bool present(Handle h) override;
  int failure(Handle h) override;
  std::string describe(const std::string& name) override;
  // The device behind `name` in the map.
  std::string devicePath(const std::string& name) const override;
  // Main thread, like open: the map it brings up to date is open's.
  std::vector<int> probe(const std::vector<std::string>& names) override;
  std::vector<PortRefusal> probeReasons(const std::vector<std::string>& names) override;

  // Settings and rates (posix_ports_settings.cpp).
  bool getSettings(Handle h, PortSettings& out) override;
  // On a port the worker uses, only while the worker is held (port_api.h).
  bool setSettings(Handle h, const PortSettings& settings) override;
  LineRate lineRate(const std::string& name, std::uint32_t divisor) override;
  MadeRate ownRate(const std::string& name, std::uint32_t rate) override;
  PortDevice portDevice(const std::string& name) override;

  // The output still waiting (posix_ports_output.cpp).
  bool transmitChar(Handle h, std::uint8_t byte) override;
  bool status(Handle h, PortStatus& out) override;

  // The calls running on `h` now (0 for a closed handle): lets a test wait
  // until another thread is inside a write or a wait before it purges.
  int callsInProgress(Handle h) const { return table_.callsInProgress(h); }
  // The devices this layer has opened so far, open and probe alike: a
  // test and the benchmark count what a probe opened.
  int deviceOpens() const { return claims_.deviceOpens(); }
  // Runs `hook` in each open after the device was checked and before it is
  // opened: a test changes the path there. Set it while no open runs.
  void beforeDeviceOpen(std::function<void()> hook) { claims_.beforeDeviceOpen(std::move(hook)); }
  // The closes so far whose wait for the output to drain was cut short: a
  // test tells them from the others, which a pseudo-terminal's close, never
  // waiting, cannot show.
  int drainsCut() const { return drainsCut_; }

 private:
  // The port set to 115200 / divisor through a UART's latch. Written only
  // by setSettings, read by getSettings and the output's drain: shared with
  // the worker through the worker rule alone.
  struct Latched {
    // The UART driver's record as open found it, and as the layer left it;
    // none where the driver keeps none, or the device is no UART of ours.
    std::optional<UartInfo> found;
    UartInfo now;
    std::uint32_t divisor = 0;   // set by the latch: the rate is 115200 / divisor
    std::uint32_t wireRate = 0;  // the port's own rate that loads that latch
  };
  // What the output still holds, for a wait on the transmitter and a close.
  struct Output {
    // When the transmitter counts as empty though the driver does not say
    // so: set once the queue is seen empty, cleared by new output.
    std::optional<Clock::time_point> transmitterDue;
    bool charPending = false;  // a transmitChar byte the port did not take yet
    std::uint8_t pendingChar = 0;
    // Output was handed over since the open, or since a wait last saw all
    // of it leave: the device may still be sending it.
    std::atomic<bool> maySend{false};
  };
  struct Entry {
    std::string path;  // as the map has it: a link's removal counts as the device's
    DeviceClaim claim;
    WakeFd wake;
    bool pty = false;  // a pseudo-terminal's slave: no queue to count
    AdapterStop stop;  // how a close ends output still on its way
    Latched latched;
    // The fields below that the table's lock guards.
    unsigned eventMask = 0;
    Output output;
    std::atomic<int> failure{0};  // the errno of the last call the port failed
    std::atomic<bool> breakOn{false};  // the line is held in break: release lets it go
    int fd() const { return claim.fd(); }
    const std::string& device() const { return claim.device(); }
  };
  using Table = PortTable<Entry>;
  using Call = Table::Call;
  // How often a wait looks at a transmitter, which can only be polled.
  static constexpr std::chrono::nanoseconds kTxEmptyPoll = std::chrono::milliseconds(2);

  // A refusal for a missing path names it: the user mapped the path.
  bool pathsNamed() const;
  // Opens and claims the device behind `path` into `e`; error 0, or why
  // not with nothing left behind.
  PortRefusal openDevice(const std::string& path, Entry& e, const Openers* openers = nullptr);
  enum class Wake { Ready, Ended, Failed };
  // Waits up to `timeout` for `events` on the port, for the call's stop or
  // for an abort after the call began.
  Wake pollPort(const Call& call, short events, std::chrono::nanoseconds timeout);
  // setBreak and watch within a call the caller holds.
  bool putBreak(const Call& call, bool on);
  bool watchUntil(const Call& call, Clock::time_point until);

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

  // Gives the device back as open found it; `ending` for the close of a
  // handle, which ends output still on its way as e.stop says.
  void release(Entry& e, bool ending = false);
  // Waits a short while for the frames a UART's FIFO still holds; false,
  // without waiting, where they would take longer than a close may.
  bool letFifoEmpty(const Entry& e);
  // Opens `device` once more and closes it, for the reset a USB adapter's
  // driver sends its chip at the device's first open.
  static void resetChip(const std::string& device);

  enum class Latch { Set, Unavailable, Failed };
  // Sets the port to 115200 / settings.divisor through the UART's latch.
  Latch setLatched(Entry& e, const PortSettings& settings);
  // Sets the port to `wireRate`, the rate that loads the latch for
  // settings.divisor, with the rest of `settings`; false, and the entry as
  // it was, when the port refused.
  bool writeLatched(Entry& e, const PortSettings& settings, std::uint32_t wireRate);
  // Puts the UART's record as `info` says; false when the driver refused.
  bool putUart(Entry& e, const UartInfo& info);
  // The device behind `name`, links resolved; empty for none.
  std::string deviceOf(const std::string& name) const;

  mutable std::mutex mapMutex_;  // probe may bring the map up to date
  PortMap map_;
  std::string sysfsTty_;
  UartIo& uartIo_;
  DeviceClaims claims_;
  IdentityCache identities_;
  // Devices whose driver refused its latch: they get the integer rate.
  std::mutex latchMutex_;
  std::set<std::string> latchRefused_;
  Table table_;
  std::atomic<int> drainsCut_{0};
};

}  // namespace talmir::platform
