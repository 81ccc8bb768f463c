#include "platform/windows/win32_ports.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "platform/windows/dcb_settings.h"
#include "platform/windows/win32_error.h"

namespace talmir::platform {
namespace {

// A write is handed over in pieces, so that `written` follows it at slow
// rates too: 16 bytes take under 1.5 ms at 115200.
constexpr DWORD kWriteChunk = 16;

// Writes block until everything is handed over; reads (none here) return at once.
COMMTIMEOUTS ourTimeouts() {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  return t;
}

}  // namespace

Win32Ports::Win32Ports(PortMap map, bool systemMap)
    : names_(std::move(map), systemMap),
      // PURGE_TXABORT does not end a pending write everywhere (wine); the
      // cancel does.
      table_([](Entry& e) { CancelIoEx(e.port, nullptr); }) {}

Win32Ports::~Win32Ports() {
  for (const Handle h : table_.handles()) close(h);
}

std::string Win32Ports::devicePath(const std::string& name) const { return names_.path(name); }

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
  e->path = path;
  const COMMTIMEOUTS timeouts = ourTimeouts();
  // A file or a device that is no COM port has no comm state.
  bool ok = readDcb(port, e->saved) && GetCommTimeouts(port, &e->savedTimeouts) &&
            SetCommTimeouts(port, const_cast<COMMTIMEOUTS*>(&timeouts));
  if (ok) {
    e->dtr = dtrOn(e->saved);
    e->rts = rtsOn(e->saved);
    // Raw from here on: the port's framing and rate as found, no flow control.
    DCB raw = rawDcb(e->saved);
    ok = SetCommState(port, &raw) != 0;
  }
  if (!ok) {
    error = errorFromWin32(GetLastError());
    SetCommTimeouts(port, &e->savedTimeouts);
    CloseHandle(port);
    return kNoHandle;
  }
  return table_.add(std::move(e));
}

void Win32Ports::release(Entry& e) {
  // A break's own clear may have found the handle closed already.
  if (e.breakOn) ClearCommBreak(e.port);
  PurgeComm(e.port, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
  SetCommState(e.port, &e.saved);
  SetCommTimeouts(e.port, &e.savedTimeouts);
  CloseHandle(e.port);
}

bool Win32Ports::close(Handle h) {
  const std::unique_ptr<Entry> e = table_.close(h);
  if (!e) return false;
  release(*e);
  return true;
}

bool Win32Ports::getSettings(Handle h, PortSettings& out) {
  const Call call(table_, h);
  DCB dcb;
  if (!call || !readDcb(call.entry().port, dcb)) return false;
  out = settingsOf(dcb);
  return true;
}

bool Win32Ports::setSettings(Handle h, const PortSettings& settings) {
  // A rate of 0 hangs up the line on some drivers (and under wine).
  if (settings.baudRate == 0 || settings.byteSize < 5 || settings.byteSize > 8) return false;
  const Call call(table_, h);
  if (!call) return false;
  Entry& e = call.entry();
  DCB before;
  if (!readDcb(e.port, before)) return false;
  bool dtr = false;
  bool rts = false;
  {
    const std::lock_guard lock(table_.mutex());
    dtr = e.dtr;
    rts = e.rts;
  }
  DCB asked = dcbFor(before, settings, dtr, rts);
  if (!SetCommState(e.port, &asked)) return false;
  // A driver may take a rate it cannot make and keep another: only what
  // reads back counts.
  DCB now;
  const bool kept = readDcb(e.port, now) && keptAsAsked(asked, now);
  if (!kept) SetCommState(e.port, &before);
  return kept;
}

bool Win32Ports::escape(Handle h, LineFunction f) {
  const Call call(table_, h);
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
  const std::lock_guard lock(table_.mutex());
  if (f == LineFunction::SetDtr || f == LineFunction::ClrDtr) e.dtr = f == LineFunction::SetDtr;
  if (f == LineFunction::SetRts || f == LineFunction::ClrRts) e.rts = f == LineFunction::SetRts;
  return true;
}

bool Win32Ports::setBreak(Handle h, bool on) {
  const Call call(table_, h);
  return call && putBreak(call.entry(), on);
}

bool Win32Ports::putBreak(Entry& e, bool on) {
  if (!(on ? SetCommBreak(e.port) : ClearCommBreak(e.port))) {
    e.failure = errorFromWin32(GetLastError());
    return false;
  }
  e.breakOn = on;
  return true;
}

bool Win32Ports::setEventMask(Handle h, unsigned mask) {
  const Call call(table_, h);
  if (!call) return false;
  if (!SetCommMask(call.entry().port, (mask & kEventTxEmpty) != 0 ? EV_TXEMPTY : 0)) return false;
  const std::lock_guard lock(table_.mutex());
  call.entry().eventMask = mask & kEventTxEmpty;
  return true;
}

template <typename Start>
IoResult Win32Ports::runIo(const Call& call, Start start, const std::function<bool()>& enough) {
  Entry& e = call.entry();
  const IoResult result =
      runOverlapped(e.port, table_.mutex(), [&call] { return call.aborted(); }, call.stop(), start, enough);
  if (result.io == Io::Failed) e.failure = errorFromWin32(result.error);
  return result;
}

template <typename Look>
Win32Ports::Poll Win32Ports::pollPort(const Call& call, Clock::time_point until, Look look) {
  for (;;) {
    {
      std::unique_lock lock(table_.mutex());
      const auto over = [&] { return call.stopped() || call.aborted(); };
      if (over()) return Poll::Ended;
      const Clock::time_point now = Clock::now();
      if (now >= until) return Poll::TimeUp;
      table_.changed().wait_until(lock, std::min(until, now + std::chrono::milliseconds(kLookMillis)), over);
      if (over()) return Poll::Ended;
    }
    if (look()) return Poll::Looked;
  }
}

bool Win32Ports::answers(Entry& e) {
  DWORD errors = 0;
  COMSTAT comstat{};
  if (ClearCommError(e.port, &errors, &comstat)) return true;
  e.failure = errorFromWin32(GetLastError());
  return false;
}

bool Win32Ports::waitEvent(Handle h, unsigned& events, std::stop_token stop) {
  events = 0;
  const Call call(table_, h, std::move(stop));
  if (!call || call.stopped()) return false;
  Entry& e = call.entry();
  {
    const std::lock_guard lock(table_.mutex());
    if (e.eventMask == 0) return false;
  }
  // EV_TXEMPTY where the driver reports it; where it does not (wine), the
  // queue's word: empty, and one frame's time after, the last byte has gone.
  DCB dcb;
  const DWORD rate = readDcb(e.port, dcb) && dcb.BaudRate != 0 ? dcb.BaudRate : 1;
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
  const IoResult result =
      runIo(call, [&](HANDLE port, OVERLAPPED* ov) { return WaitCommEvent(port, &mask, ov); }, queueSaysEmpty);
  if (result.io == Io::Done) {
    if (byQueue || (mask & EV_TXEMPTY) != 0) events = kEventTxEmpty;
    return events != 0;
  }
  // wine may end the wait at once, as if cancelled: then the queue's word alone.
  if (call.ended()) return false;
  if (pollPort(call, Clock::time_point::max(), queueSaysEmpty) != Poll::Looked) return false;
  events = kEventTxEmpty;
  return true;
}

bool Win32Ports::purge(Handle h, unsigned flags) {
  const Call call(table_, h);
  if (!call) return false;
  DWORD purge = 0;
  if ((flags & kPurgeTxAbort) != 0) {
    purge |= PURGE_TXABORT;
    call.abortCalls();
  }
  if ((flags & kPurgeTxClear) != 0) purge |= PURGE_TXCLEAR;
  return purge == 0 || PurgeComm(call.entry().port, purge) != 0;
}

bool Win32Ports::write(Handle h, const std::uint8_t* data, std::uint32_t count,
                       std::atomic<std::uint32_t>& written, std::stop_token stop) {
  written = 0;
  const Call call(table_, h, std::move(stop));
  if (!call) return false;
  std::uint32_t done = 0;
  while (done < count) {
    if (call.ended()) return false;
    const DWORD piece = std::min<DWORD>(kWriteChunk, count - done);
    const IoResult result = runIo(
        call, [&](HANDLE port, OVERLAPPED* ov) { return WriteFile(port, data + done, piece, nullptr, ov); });
    done += std::min<DWORD>(result.transferred, piece);
    written.store(done);
    if (result.io != Io::Done) return false;
    // No write timeout is set: a write that took nothing failed.
    if (result.transferred == 0) {
      call.entry().failure = EIO;
      return false;
    }
  }
  return true;
}

bool Win32Ports::watch(Handle h, Clock::time_point until, std::stop_token stop) {
  const Call call(table_, h, std::move(stop));
  if (!call) return false;
  return watchUntil(call, until) == Poll::TimeUp;
}

bool Win32Ports::sendBreak(Handle h, Clock::duration length, std::stop_token stop) {
  const Call call(table_, h, std::move(stop));
  return call && holdBreak(length, [&](bool on) { return putBreak(call.entry(), on); },
                           [&](Clock::time_point until) { return watchUntil(call, until) == Poll::TimeUp; });
}

Win32Ports::Poll Win32Ports::watchUntil(const Call& call, Clock::time_point until) {
  // A port that has gone answers no more.
  return pollPort(call, until, [&] { return !answers(call.entry()); });
}

bool Win32Ports::transmitChar(Handle h, std::uint8_t byte) {
  const Call call(table_, h);
  return call && TransmitCommChar(call.entry().port, static_cast<char>(byte)) != 0;
}

bool Win32Ports::status(Handle h, PortStatus& out) {
  const Call call(table_, h);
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

int Win32Ports::failure(Handle h) {
  const Call call(table_, h);
  return call ? call.entry().failure.load() : 0;
}

bool Win32Ports::present(Handle h) {
  const Call call(table_, h);
  return call && answers(call.entry()) && names_.listed(call.entry().path);
}

PortDevice Win32Ports::portDevice(const std::string& name) {
  // No latch of its own here: the driver sets the rate.
  return {names_.identity(name), true};
}

LineRate Win32Ports::lineRate(const std::string& name, std::uint32_t divisor) {
  const PortDevice device = portDevice(name);
  return lineRateOf(device.identity, device.latchRefused, divisor);
}

MadeRate Win32Ports::ownRate(const std::string& name, std::uint32_t rate) {
  return ownRateOf(portDevice(name).identity, rate);
}

std::string Win32Ports::describe(const std::string& name) { return names_.describe(name); }

std::vector<int> Win32Ports::probe(const std::vector<std::string>& names) {
  names_.refresh();
  return PortApi::probe(names);
}

}  // namespace talmir::platform
