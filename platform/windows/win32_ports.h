#pragma once
// The port layer on Windows: COM ports through the Win32 communications API.
//
// Each open port is an entry of the layer's PortTable (port_table.h), which
// keeps the handles and the lifetime of every call, as on Linux; an entry
// holds the port's handle and the DCB and timeouts found at open. A close
// ends the calls still running (CancelIoEx ends the I/O pending), waits
// until none holds the entry and only then puts the settings back and
// closes the handle.
//
// The port is opened exclusively (share mode 0) and overlapped; a blocking
// call waits on its I/O's event and on an event its stop token sets
// (overlapped_io.h). An abort (purge with kPurgeTxAbort, close) is counted
// under the table's lock together with the start of each I/O, so it always
// ends the I/O that was pending when it came, and never one that starts
// later: PurgeComm alone does not end a pending write everywhere, CancelIoEx
// does.
//
// Rates: SetCommState, then GetCommState must read the rate back as asked,
// or the rate is refused (a driver, or wine, may accept a rate it then does
// not keep). A rate of 0 would hang up the line: it is refused before
// anything is set. The DCB's translation is in dcb_settings.h, the names'
// in com_names.h.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/port_api.h"
#include "platform/port_map.h"
#include "platform/port_table.h"
#include "platform/windows/com_names.h"
#include "platform/windows/overlapped_io.h"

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
  bool setBreak(Handle h, bool on) override;
  bool setEventMask(Handle h, unsigned mask) override;
  bool waitEvent(Handle h, unsigned& events, std::stop_token stop) override;
  bool purge(Handle h, unsigned flags) override;
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
             std::atomic<std::uint32_t>& written, std::stop_token stop) override;
  bool watch(Handle h, Clock::time_point until, std::stop_token stop) override;
  bool sendBreak(Handle h, Clock::duration length, std::stop_token stop) override;
  bool transmitChar(Handle h, std::uint8_t byte) override;
  bool status(Handle h, PortStatus& out) override;
  // Why the port last failed a write, a wait or a watch, as errorFromWin32
  // gives the system's code (EIO for a device that failed or went).
  int failure(Handle h) override;
  // The port still answers, and the system still lists it where the map
  // follows the system's ports: a pulled adapter does neither.
  bool present(Handle h) override;
  // What the device makes of the rate, by its USB ids (device_identity.h).
  LineRate lineRate(const std::string& name, std::uint32_t divisor) override;
  MadeRate ownRate(const std::string& name, std::uint32_t rate) override;
  PortDevice portDevice(const std::string& name) override;
  std::string describe(const std::string& name) override;
  // The device path that `name` opens (\\.\COMn); empty when it stands for none.
  std::string devicePath(const std::string& name) const override;
  // The system's ports are read again first (an adapter may have come).
  std::vector<int> probe(const std::vector<std::string>& names) override;

 private:
  struct Entry {
    HANDLE port = INVALID_HANDLE_VALUE;
    std::string path;          // the device path it was opened by
    DCB saved{};               // as open found them, put back at close
    COMMTIMEOUTS savedTimeouts{};
    // The fields below that the table's lock guards.
    bool dtr = false;          // the lines as the program set them: SetCommState keeps them
    bool rts = false;
    unsigned eventMask = 0;
    std::atomic<int> failure{0};  // the last failure, as errorFromWin32 gives it
    std::atomic<bool> breakOn{false};  // the line is held in break: release lets it go
  };
  using Table = PortTable<Entry>;
  using Call = Table::Call;

  // One overlapped I/O of `call` (overlapped_io.h); a failure is the port's.
  template <typename Start>
  IoResult runIo(const Call& call, Start start, const std::function<bool()>& enough = {});
  enum class Poll { Ended, Looked, TimeUp };
  // Waits until `until`, asking `look` about the port every few milliseconds
  // outside the lock: Looked once it says true; Ended at once when the
  // call's stop, an abort or the close comes first.
  template <typename Look>
  Poll pollPort(const Call& call, Clock::time_point until, Look look);
  // Whether the port answers; a failure to is the port's.
  static bool answers(Entry& e);
  // setBreak and watch within a call the caller holds.
  static bool putBreak(Entry& e, bool on);
  Poll watchUntil(const Call& call, Clock::time_point until);
  static void release(Entry& e);

  ComNames names_;
  Table table_;
};

}  // namespace talmir::platform
