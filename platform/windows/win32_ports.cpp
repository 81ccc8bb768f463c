#include "platform/windows/win32_ports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/line_rate.h"
#include "platform/windows/serial_comm.h"
#include "platform/windows/win32_error.h"

namespace talmir::platform {
namespace {

// A write is handed over in pieces, so that `written` follows it at slow
// rates too: 16 bytes take under 1.5 ms at 115200.
constexpr DWORD kWriteChunk = 16;
// How often a pending I/O's `enough` and a watch's port are looked at.
constexpr DWORD kPollMillis = 10;

// Writes block until everything is handed over; reads (none here) return at once.
COMMTIMEOUTS ourTimeouts() {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  return t;
}

}  // namespace

// Holds an entry for the duration of one call; empty for a closed or unknown handle.
class Win32Ports::Call {
 public:
  Call(Win32Ports& ports, Handle h) : ports_(ports) {
    const std::lock_guard lock(ports_.mutex_);
    const auto it = ports_.entries_.find(h);
    if (it == ports_.entries_.end() || it->second->closing) return;
    entry_ = it->second.get();
    ++entry_->inFlight;
    aborts_ = entry_->aborts;
  }
  ~Call() {
    if (entry_ == nullptr) return;
    const std::lock_guard lock(ports_.mutex_);
    --entry_->inFlight;
    ports_.changed_.notify_all();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  explicit operator bool() const { return entry_ != nullptr; }
  Entry& entry() const { return *entry_; }
  std::uint64_t aborts() const { return aborts_; }

 private:
  Win32Ports& ports_;
  Entry* entry_ = nullptr;
  std::uint64_t aborts_ = 0;
};

Win32Ports::Win32Ports(PortMap map, bool systemMap) : map_(std::move(map)), systemMap_(systemMap) {}

Win32Ports::~Win32Ports() {
  std::vector<Handle> open;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [h, e] : entries_) open.push_back(h);
  }
  for (const Handle h : open) close(h);
}

std::string Win32Ports::devicePath(const std::string& name) const {
  const std::lock_guard lock(mapMutex_);
  const std::string device = map_.device(name);
  return device.empty() ? device : comDevicePath(device);
}

DCB Win32Ports::dcbFor(const DCB& base, const PortSettings& settings, const Entry& e) {
  DCB dcb = base;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = settings.baudRate;
  dcb.ByteSize = settings.byteSize;
  switch (settings.parity) {
    case Parity::None: dcb.Parity = NOPARITY; break;
    case Parity::Odd: dcb.Parity = ODDPARITY; break;
    case Parity::Even: dcb.Parity = EVENPARITY; break;
    case Parity::Mark: dcb.Parity = MARKPARITY; break;
    case Parity::Space: dcb.Parity = SPACEPARITY; break;
  }
  dcb.fParity = settings.parityCheck ? TRUE : FALSE;
  dcb.StopBits = settings.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
  // Every byte goes out as it is, whatever the lines or the far side say.
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // The lines stay as the program set them.
  dcb.fDtrControl = e.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = e.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  return dcb;
}

Handle Win32Ports::open(const std::string& name, int& error) {
  error = 0;
  const std::string path = devicePath(name);
  if (path.empty()) {
    error = ENOENT;
    return kNoHandle;
  }
  // Share mode 0: no other program may have the port while we do.
  HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    error = errorFromWin32(GetLastError());
    return kNoHandle;
  }
  auto e = std::make_unique<Entry>();
  e->port = port;
  e->saved.DCBlength = sizeof e->saved;
  const COMMTIMEOUTS timeouts = ourTimeouts();
  // A file or a device that is no COM port has no comm state.
  bool ok = GetCommState(port, &e->saved) && GetCommTimeouts(port, &e->savedTimeouts) &&
            SetCommTimeouts(port, const_cast<COMMTIMEOUTS*>(&timeouts));
  if (ok) {
    e->dtr = e->saved.fDtrControl == DTR_CONTROL_ENABLE;
    e->rts = e->saved.fRtsControl == RTS_CONTROL_ENABLE;
    // Raw from here on: the port's framing and rate as found, no flow control.
    PortSettings found;
    found.baudRate = e->saved.BaudRate;
    found.byteSize = e->saved.ByteSize;
    found.parity = Parity::None;
    DCB raw = dcbFor(e->saved, found, *e);
    raw.Parity = e->saved.Parity;
    raw.StopBits = e->saved.StopBits;
    raw.fParity = e->saved.fParity;
    ok = SetCommState(port, &raw) != 0;
  }
  if (!ok) {
    error = errorFromWin32(GetLastError());
    SetCommTimeouts(port, &e->savedTimeouts);
    CloseHandle(port);
    return kNoHandle;
  }
  const std::lock_guard lock(mutex_);
  const Handle h = nextHandle_++;
  entries_.emplace(h, std::move(e));
  return h;
}

void Win32Ports::release(Entry& e) {
  PurgeComm(e.port, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
  SetCommState(e.port, &e.saved);
  SetCommTimeouts(e.port, &e.savedTimeouts);
  CloseHandle(e.port);
}

bool Win32Ports::close(Handle h) {
  std::unique_ptr<Entry> e;
  {
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(h);
    if (it == entries_.end() || it->second->closing) return false;
    Entry& entry = *it->second;
    entry.closing = true;
    ++entry.aborts;
    CancelIoEx(entry.port, nullptr);
    changed_.notify_all();
    changed_.wait(lock, [&] { return entry.inFlight == 0; });
    e = std::move(it->second);
    entries_.erase(it);
  }
  release(*e);
  return true;
}

bool Win32Ports::getSettings(Handle h, PortSettings& out) {
  const Call call(*this, h);
  if (!call) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(call.entry().port, &dcb)) return false;
  out = {};
  out.baudRate = dcb.BaudRate;
  out.byteSize = dcb.ByteSize;
  switch (dcb.Parity) {
    case ODDPARITY: out.parity = Parity::Odd; break;
    case EVENPARITY: out.parity = Parity::Even; break;
    case MARKPARITY: out.parity = Parity::Mark; break;
    case SPACEPARITY: out.parity = Parity::Space; break;
    default: out.parity = Parity::None; break;
  }
  out.parityCheck = dcb.fParity != 0;
  out.stopBits = dcb.StopBits == ONESTOPBIT ? StopBits::One : StopBits::Two;
  return true;
}

bool Win32Ports::setSettings(Handle h, const PortSettings& settings) {
  // A rate of 0 hangs up the line on some drivers (and under wine).
  if (settings.baudRate == 0 || settings.byteSize < 5 || settings.byteSize > 8) return false;
  const Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  DCB before{};
  before.DCBlength = sizeof before;
  if (!GetCommState(e.port, &before)) return false;
  DCB asked = dcbFor(before, settings, e);
  if (!SetCommState(e.port, &asked)) return false;
  // A driver may take a rate it cannot make and keep another: only what
  // reads back counts.
  DCB now{};
  now.DCBlength = sizeof now;
  const bool kept = GetCommState(e.port, &now) && now.BaudRate == asked.BaudRate &&
                    now.ByteSize == asked.ByteSize && now.Parity == asked.Parity &&
                    now.StopBits == asked.StopBits;
  if (!kept) SetCommState(e.port, &before);
  return kept;
}

bool Win32Ports::escape(Handle h, LineFunction f) {
  const Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  DWORD function = 0;
  switch (f) {
    case LineFunction::SetDtr: function = SETDTR; break;
    case LineFunction::ClrDtr: function = CLRDTR; break;
    case LineFunction::SetRts: function = SETRTS; break;
    case LineFunction::ClrRts: function = CLRRTS; break;
  }
  if (!EscapeCommFunction(e.port, function)) return false;
  const std::lock_guard lock(mutex_);
  if (f == LineFunction::SetDtr || f == LineFunction::ClrDtr) e.dtr = f == LineFunction::SetDtr;
  if (f == LineFunction::SetRts || f == LineFunction::ClrRts) e.rts = f == LineFunction::SetRts;
  return true;
}

bool Win32Ports::setEventMask(Handle h, unsigned mask) {
  const Call call(*this, h);
  if (!call) return false;
  if (!SetCommMask(call.entry().port, (mask & kEventTxEmpty) != 0 ? EV_TXEMPTY : 0)) return false;
  const std::lock_guard lock(mutex_);
  call.entry().eventMask = mask & kEventTxEmpty;
  return true;
}

bool Win32Ports::ended(const Call& call) {
  const std::lock_guard lock(mutex_);
  return call.entry().closing || call.entry().aborts != call.aborts();
}

template <typename Start>
Win32Ports::Io Win32Ports::runIo(const Call& call, const std::stop_token& stop, Start start, DWORD& transferred,
                                 const std::function<bool()>& enough) {
  Entry& e = call.entry();
  transferred = 0;
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto done = [&](Io io) {
    if (ov.hEvent != nullptr) CloseHandle(ov.hEvent);
    if (stopped != nullptr) CloseHandle(stopped);
    return io;
  };
  if (ov.hEvent == nullptr || stopped == nullptr) return done(Io::Failed);
  const std::stop_callback onStop(stop, [&] { SetEvent(stopped); });
  {
    // Under the lock an abort either comes before the I/O starts (and it
    // does not start) or finds it pending and cancels it.
    const std::lock_guard lock(mutex_);
    if (e.closing || e.aborts != call.aborts()) return done(Io::Ended);
    if (!start(e.port, &ov) && GetLastError() != ERROR_IO_PENDING) return done(Io::Failed);
  }
  bool cut = false;
  const HANDLE waits[2] = {ov.hEvent, stopped};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, enough ? kPollMillis : INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_TIMEOUT && !enough()) continue;
    cut = woke == WAIT_TIMEOUT;
    CancelIoEx(e.port, &ov);
    break;
  }
  const BOOL ok = GetOverlappedResult(e.port, &ov, &transferred, TRUE);
  const DWORD failure = ok ? 0 : GetLastError();
  if (cut) return done(Io::Done);
  if (ok) return done(Io::Done);
  return done(failure == ERROR_OPERATION_ABORTED ? Io::Ended : Io::Failed);
}

template <typename Look>
Win32Ports::Poll Win32Ports::pollPort(const Call& call, const std::stop_token& stop, Clock::time_point until,
                                      Look look) {
  const Entry& e = call.entry();
  const std::stop_callback onStop(stop, [this] {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      const auto over = [&] { return stop.stop_requested() || e.closing || e.aborts != call.aborts(); };
      if (over()) return Poll::Ended;
      const Clock::time_point now = Clock::now();
      if (now >= until) return Poll::TimeUp;
      changed_.wait_until(lock, std::min(until, now + std::chrono::milliseconds(kPollMillis)), over);
      if (over()) return Poll::Ended;
    }
    if (look()) return Poll::Looked;
  }
}

bool Win32Ports::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  events = 0;
  const Call call(*this, h);
  if (!call || stop.stop_requested()) return false;
  Entry& e = call.entry();
  {
    const std::lock_guard lock(mutex_);
    if (e.eventMask == 0) return false;
  }
  // EV_TXEMPTY where the driver reports it; where it does not (wine), the
  // queue's word: empty, and one frame's time after, the last byte has gone.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  const DWORD rate = GetCommState(e.port, &dcb) && dcb.BaudRate != 0 ? dcb.BaudRate : 1;
  const auto frame = std::chrono::microseconds(12'000'000 / rate + 1);
  std::optional<Clock::time_point> emptySince;
  bool byQueue = false;
  const auto queueSaysEmpty = [&] {
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!ClearCommError(e.port, &errors, &comstat)) return false;
    if (comstat.cbOutQue != 0 || comstat.fTxim) {
      emptySince.reset();
      return false;
    }
    if (!emptySince) emptySince = Clock::now();
    byQueue = Clock::now() - *emptySince >= frame;
    return byQueue;
  };
  DWORD mask = 0;
  DWORD transferred = 0;
  const Io io = runIo(
      call, stop, [&](HANDLE port, OVERLAPPED* ov) { return WaitCommEvent(port, &mask, ov); }, transferred,
      queueSaysEmpty);
  if (io == Io::Done) {
    if (byQueue || (mask & EV_TXEMPTY) != 0) events = kEventTxEmpty;
    return events != 0;
  }
  // wine may end the wait at once, as if cancelled: then the queue's word alone.
  if (stop.stop_requested() || ended(call)) return false;
  if (pollPort(call, stop, Clock::time_point::max(), queueSaysEmpty) != Poll::Looked) return false;
  events = kEventTxEmpty;
  return true;
}

bool Win32Ports::purge(Handle h, unsigned flags) {
  const Call call(*this, h);
  if (!call) return false;
  Entry& e = call.entry();
  DWORD purge = 0;
  if ((flags & kPurgeTxAbort) != 0) {
    purge |= PURGE_TXABORT;
    // PURGE_TXABORT does not end a pending write everywhere (wine); the
    // cancel does.
    const std::lock_guard lock(mutex_);
    ++e.aborts;
    CancelIoEx(e.port, nullptr);
    changed_.notify_all();
  }
  if ((flags & kPurgeTxClear) != 0) purge |= PURGE_TXCLEAR;
  return purge == 0 || PurgeComm(e.port, purge) != 0;
}

bool Win32Ports::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                       std::atomic<std::uint32_t>& written, std::stop_token stop) {
  written = 0;
  const Call call(*this, h);
  if (!call) return false;
  std::uint32_t done = 0;
  while (done < count) {
    if (stop.stop_requested() || ended(call)) return false;
    const DWORD piece = std::min<DWORD>(kWriteChunk, count - done);
    DWORD n = 0;
    const Io io = runIo(
        call, stop, [&](HANDLE port, OVERLAPPED* ov) { return WriteFile(port, data + done, piece, nullptr, ov); },
        n);
    done += std::min<DWORD>(n, piece);
    written.store(done);
    // No write timeout is set: a write that took nothing failed.
    if (io != Io::Done || n == 0) return false;
  }
  return true;
}

bool Win32Ports::watch(Handle h, Clock::time_point until, std::stop_token stop) {
  const Call call(*this, h);
  if (!call) return false;
  // A port that has gone answers no more.
  const auto gone = [&] {
    DWORD errors = 0;
    COMSTAT comstat{};
    return !ClearCommError(call.entry().port, &errors, &comstat);
  };
  return pollPort(call, stop, until, gone) == Poll::TimeUp;
}

bool Win32Ports::transmitChar(Handle h, std::uint8_t byte) {
  const Call call(*this, h);
  return call && TransmitCommChar(call.entry().port, static_cast<char>(byte)) != 0;
}

bool Win32Ports::status(Handle h, PortStatus& out) {
  const Call call(*this, h);
  if (!call) return false;
  DWORD errors = 0;
  COMSTAT comstat{};
  if (!ClearCommError(call.entry().port, &errors, &comstat)) return false;
  out = {};
  out.txCharWaiting = comstat.fTxim != 0;
  out.queueReported = true;
  out.outQueue = comstat.cbOutQue;
  out.txEmpty = comstat.cbOutQue == 0 && comstat.fTxim == 0;
  return true;
}

DeviceIdentity Win32Ports::identityOf(const std::string& name) const {
  const std::string path = devicePath(name);
  return path.empty() ? DeviceIdentity{} : identifyDeviceAt(path);
}

LineRate Win32Ports::lineRate(const std::string& name, std::uint32_t divisor) {
  // No latch of its own here: the driver sets the rate.
  return lineRateOf(identityOf(name), true, divisor);
}

std::string Win32Ports::describe(const std::string& name) {
  std::string path = devicePath(name);
  if (path.empty()) return path;
  if (const DeviceIdentity identity = identityOf(name); !identity.productName.empty())
    return path + " - " + identity.productName;
  const auto friendly = comFriendlyNames();
  const auto it = friendly.find(path.substr(4));
  if (it != friendly.end()) path += " - " + it->second;
  return path;
}

std::vector<int> Win32Ports::probe(const std::vector<std::string>& names) {
  if (systemMap_) {
    std::vector<PortEntry> entries;
    for (const std::string& port : systemComPorts()) entries.push_back({port, port});
    const std::lock_guard lock(mapMutex_);
    map_ = PortMap(std::move(entries));
  }
  return PortApi::probe(names);
}

}  // namespace talmir::platform
