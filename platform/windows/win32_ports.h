#pragma once
// The port layer on Windows: COM ports through the Win32 communications API.
//
// Each open port is an entry {handle, the DCB and timeouts found at open,
// calls in progress} behind a Handle from a counter that never repeats, as on
// Linux: a call takes the entry (failing at once for a closed handle) and
// holds it until it returns; close marks it closed, cancels the I/O still
// pending (CancelIoEx), waits until no call holds it and only then puts the
// settings back and closes the handle.
//
// The port is opened exclusively (share mode 0) and overlapped; a blocking
// call waits on its I/O's event and on an event its stop token sets. An
// abort (purge with kPurgeTxAbort, close) is counted under the entry's lock
// together with the start of each I/O, so it always ends the I/O that was
// pending when it came, and never one that starts later: PurgeComm alone
// does not end a pending write everywhere, CancelIoEx does.
//
// Rates: SetCommState, then GetCommState must read the rate back as asked,
// or the rate is refused (a driver, or wine, may accept a rate it then does
// not keep). A rate of 0 would hang up the line: it is refused before
// anything is set.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "platform/device_identity.h"
#include "platform/port_api.h"
#include "platform/port_map.h"

namespace talmir::platform {

class Win32Ports final : public PortApi {
 public:
  // `systemMap`: the map lists the system's ports, and a probe reads them again.
  Win32Ports(PortMap map, bool systemMap);
  ~Win32Ports() override;
  Win32Ports(const Win32Ports&) = delete;
  Win32Ports& operator=(const Win32Ports&) = delete;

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
  // What the device makes of the rate, by its USB ids (device_identity.h).
  LineRate lineRate(const std::string& name, std::uint32_t divisor) override;
  // "\\.\COM3 - FT232R USB UART": the product string the device reported,
  // else the friendly name the system has for it ("USB Serial Port (COM3)").
  std::string describe(const std::string& name) override;
  // The device path that `name` opens (\\.\COMn); empty when it stands for none.
  std::string devicePath(const std::string& name) const override;
  // The system's ports are read again first (an adapter may have come).
  std::vector<int> probe(const std::vector<std::string>& names) override;

 private:
  struct Entry {
    HANDLE port = INVALID_HANDLE_VALUE;
    DCB saved{};               // as open found them, put back at close
    COMMTIMEOUTS savedTimeouts{};
    bool dtr = false;          // the lines as the program set them: SetCommState keeps them
    bool rts = false;
    int inFlight = 0;
    bool closing = false;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort and the close
    unsigned eventMask = 0;
  };
  class Call;

  enum class Io { Done, Ended, Failed };
  // Starts one overlapped I/O with `start` (WriteFile, WaitCommEvent) unless
  // an abort came since the call began, and waits for it, for the stop or
  // for an abort; `transferred` receives the I/O's count.
  // `enough`, when given, is asked every few milliseconds while the I/O is
  // pending: true cancels it and counts it as done.
  template <typename Start>
  Io runIo(const Call& call, const std::stop_token& stop, Start start, DWORD& transferred,
           const std::function<bool()>& enough = {});
  bool ended(const Call& call);
  enum class Poll { Ended, Looked, TimeUp };
  // Waits until `until`, asking `look` about the port every few milliseconds
  // outside the lock: Looked once it says true; Ended at once when `stop`,
  // an abort or the close comes first.
  template <typename Look>
  Poll pollPort(const Call& call, const std::stop_token& stop, Clock::time_point until, Look look);
  // The DCB for `settings` on top of `base`: 8N1-style framing as asked,
  // binary, every flow control off, DTR and RTS as the program set them.
  static DCB dcbFor(const DCB& base, const PortSettings& settings, const Entry& e);
  void release(Entry& e);
  // The identity of the device `name` stands for, looked up each time: the
  // system may give a COM name that an adapter had to another one.
  DeviceIdentity identityOf(const std::string& name) const;

  mutable std::mutex mapMutex_;
  PortMap map_;
  bool systemMap_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a call released its entry, an abort came
  std::map<Handle, std::unique_ptr<Entry>> entries_;
  Handle nextHandle_ = 1;
};

}  // namespace talmir::platform
