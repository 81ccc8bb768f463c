#pragma once
// A port layer for tests: ports that exist only in memory, every call recorded.
//
// The log names the port behind each handle, so tests can say which port a
// call reached: "open COM3", "purge COM3 5", "write COM3 8", "status <closed>".
// A call on a handle that is closed or was never issued logs "<closed>" and
// fails, as the real layer does. Safe to use from several threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <stop_token>
#include <mutex>
#include <string>
#include <vector>

#include "platform/port_api.h"

namespace talmir::testsupport {

class FakePorts final : public platform::PortApi {
 public:
  using Handle = platform::Handle;
  using LineFunction = platform::LineFunction;
  using Parity = platform::Parity;
  using PortSettings = platform::PortSettings;
  using PortStatus = platform::PortStatus;
  using StopBits = platform::StopBits;

  struct Device {
    PortSettings settings{9600, 8, Parity::None, false, StopBits::One};
    bool failGetSettings = false;
    bool refuseSettings = false;        // every setSettings fails
    std::uint32_t refuseBaudAbove = 0;  // setSettings fails above this rate (0: never)
    bool failWrites = false;            // every write fails at once, nothing handed over
    bool blockWrites = false;           // a write waits until a purge with abort or the close
    bool failStatus = false;
    int txCharPolls = 0;  // status calls that still report the transmitChar byte waiting
    bool txCharStuck = false;  // the transmitChar byte is never taken
    // The driver counts its queue, and holds `heldQueue` bytes it never sends
    // (a line held by flow control): the transmitter is never empty then.
    bool queueReported = false;
    std::uint32_t heldQueue = 0;
    bool failWaitEvent = false;  // waitEvent fails at once (the port hung up)
    bool failWatch = false;      // watch fails at once
    int failure = 0;             // the errno failure() reports
    bool refuseBreak = false;    // setBreak fails, the line stays idle
    int openError = 0;       // open fails with this errno (0: opens)
    bool gone = false;       // the device has gone: present is false, its handle still works
    std::string description;
    // What the device is, for the rate its line carries (lineRate) and the
    // rates it refuses; empty: a device that tells nothing.
    platform::DeviceIdentity identity;
  };

  // Makes `name` a port that opens. Replaces an earlier one of that name.
  void addPort(const std::string& name, Device device);
  void addPort(const std::string& name) { addPort(name, Device()); }
  // Changes a port's behaviour, open or not.
  void updatePort(const std::string& name, const Device& device);
  // Makes `name` held by someone else: open fails (EBUSY) until release.
  void holdElsewhere(const std::string& name, bool held);

  std::vector<std::string> calls() const;
  void clearCalls();
  // Adds `text` to the call log, so a test can see where its own events
  // (a Suspend, say) fall among the port calls.
  void note(const std::string& text);
  // The bytes written to the port, by write and transmitChar, in order.
  std::vector<std::uint8_t> written(const std::string& name) const;
  // The settings the port has now.
  PortSettings settingsOf(const std::string& name) const;
  bool isOpen(const std::string& name) const;
  // Whether the port's line is held in break now.
  bool inBreak(const std::string& name) const;
  // Number of handles open at the moment.
  int openCount() const;
  // How often lineRate was asked, for any name.
  int lineRateLooks() const;
  // How often the device behind a name was looked up: lineRate, ownRate and
  // portDevice, for any name.
  int deviceLooks() const;
  // Waits until a write is blocked inside the layer (blockWrites); false when
  // none is after `limit`.
  bool waitForBlockedWrite(std::chrono::milliseconds limit = std::chrono::seconds(10));

  using PortApi::open;
  using PortApi::write;
  Handle open(const std::string& name, int& error) override;
  bool close(Handle h) override;
  bool getSettings(Handle h, PortSettings& out) override;
  bool setSettings(Handle h, const PortSettings& settings) override;
  bool escape(Handle h, LineFunction f) override;
  // "break on COM1", "break off COM1"; a close lets a break go without a
  // call of its own.
  bool setBreak(Handle h, bool on) override;
  bool setEventMask(Handle h, unsigned mask) override;
  bool waitEvent(Handle h, unsigned& events, std::stop_token stop) override;
  bool purge(Handle h, unsigned flags) override;
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
             std::atomic<std::uint32_t>& written, std::stop_token stop) override;
  bool watch(Handle h, Clock::time_point until, std::stop_token stop) override;
  bool transmitChar(Handle h, std::uint8_t byte) override;
  bool status(Handle h, PortStatus& out) override;
  platform::LineRate lineRate(const std::string& name, std::uint32_t divisor) override;
  platform::MadeRate ownRate(const std::string& name, std::uint32_t rate) override;
  platform::PortDevice portDevice(const std::string& name) override;
  std::string describe(const std::string& name) override;
  bool present(Handle h) override;
  int failure(Handle h) override;

 private:
  struct Port {
    Device device;
    bool held = false;
    Handle handle = platform::kNoHandle;
    unsigned eventMask = 0;
    bool inBreak = false;
    int txCharPending = -1;  // status polls left; -1: nothing waiting
    std::uint64_t aborts = 0;  // purges with abort and closes, to end blocked calls
    std::vector<std::uint8_t> bytes;
  };

  // The port behind an open handle, or nullptr. Logs the call either way.
  Port* find(Handle h, const std::string& what);
  // Waits, the lock let go meanwhile, until `done` holds (true) or `until`
  // passes (false); `stop` wakes it to look.
  template <typename Done>
  bool waitFor(std::unique_lock<std::mutex>& lock, const std::stop_token& stop, Clock::time_point until,
               Done done);
  // Waits until `until`: true then, false when `stop` or an abort ended the
  // wait first.
  bool waitEnded(std::unique_lock<std::mutex>& lock, Port& port, Clock::time_point until,
                 std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Port> ports_;
  std::vector<std::string> calls_;
  Handle nextHandle_ = 1;
  int blockedWrites_ = 0;
  int lineRateLooks_ = 0;
  int deviceLooks_ = 0;
};

}  // namespace talmir::testsupport
