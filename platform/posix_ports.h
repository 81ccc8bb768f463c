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
// Blocking calls (write, waitEvent) run on a non-blocking descriptor and
// poll it together with the abort eventfd. An abort is counted: a call
// remembers the count when it starts and ends once the count has moved, so
// an abort always ends the calls that were running when it came, and never
// one that starts later.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/port_api.h"
#include "platform/port_map.h"

namespace talmir::platform {

class PosixPorts final : public PortApi {
 public:
  explicit PosixPorts(PortMap map, std::string sysfsTty = "/sys/class/tty");
  // Closes the ports still open.
  ~PosixPorts() override;
  PosixPorts(const PosixPorts&) = delete;
  PosixPorts& operator=(const PosixPorts&) = delete;

  Handle open(const std::string& name) override;
  bool close(Handle h) override;
  bool getSettings(Handle h, PortSettings& out) override;
  bool setSettings(Handle h, const PortSettings& settings) override;
  bool escape(Handle h, LineFunction f) override;
  bool setEventMask(Handle h, unsigned mask) override;
  bool waitEvent(Handle h, unsigned& events) override;
  bool purge(Handle h, unsigned flags) override;
  bool write(Handle h, const std::uint8_t* data, std::uint32_t count,
             std::uint32_t& written) override;
  bool transmitChar(Handle h, std::uint8_t byte) override;
  bool status(Handle h, PortStatus& out) override;
  std::string describe(const std::string& name) override;

  // The calls running on `h` now (0 for a closed handle): lets a test wait
  // until another thread is inside a write or a wait before it purges.
  int callsInProgress(Handle h) const;
  // The errno of this thread's last failing call (0 before any), and its text.
  static int lastError();
  static std::string lastErrorText();

 private:
  struct Entry {
    int fd = -1;
    int abortFd = -1;  // eventfd: wakes calls that poll when an abort or close comes
    int inFlight = 0;
    bool closing = false;
    std::uint64_t aborts = 0;  // purges with kPurgeTxAbort and the close
    unsigned eventMask = 0;
    bool charPending = false;  // a transmitChar byte the port did not take yet
    std::uint8_t pendingChar = 0;
  };
  class Call;  // holds an entry for the duration of one call

  enum class Wake { Ready, Aborted, Failed };
  // Waits up to `timeoutMs` for `events` on the port or for an abort after `since`.
  Wake pollPort(Entry& e, short events, std::uint64_t since, int timeoutMs);
  bool aborted(const Entry& e, std::uint64_t since);
  // Hands the pending transmitChar byte to the port if it takes it now.
  bool sendPendingChar(Entry& e);
  bool transmitterEmpty(Entry& e);
  void signalAbort(Entry& e);
  static void release(Entry& e);

  PortMap map_;
  std::string sysfsTty_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<Handle, std::unique_ptr<Entry>> entries_;
  Handle nextHandle_ = 1;
};

}  // namespace talmir::platform
