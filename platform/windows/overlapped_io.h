#pragma once
// One overlapped I/O on a COM port (WriteFile, WaitCommEvent), waited for
// together with a stop token: the blocking calls of the Win32 layer.

#include <windows.h>

#include <functional>
#include <mutex>
#include <stop_token>

namespace talmir::platform {

enum class Io { Done, Ended, Failed };

struct IoResult {
  Io io = Io::Failed;
  DWORD transferred = 0;  // the I/O's count
  DWORD error = 0;        // the system's code, for Io::Failed
};

// How often a pending I/O's `enough`, and a watch's port, are looked at.
inline constexpr DWORD kLookMillis = 10;

// Starts one I/O with `start(port, overlapped)` under `lock` unless
// `aborted()` says an abort came (then Io::Ended without an I/O), and waits
// for it or for `stop`. Under that lock an abort either comes before the
// I/O starts or finds it pending, and cancels it (CancelIoEx): Io::Ended.
// `enough`, when given, is asked every few milliseconds while the I/O is
// pending: true cancels it and counts it as done.
template <typename Aborted, typename Start>
IoResult runOverlapped(HANDLE port, std::mutex& lock, Aborted aborted, const std::stop_token& stop, Start start,
                       const std::function<bool()>& enough = {}) {
  IoResult result;
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto done = [&](Io io, DWORD error = 0) {
    if (ov.hEvent != nullptr) CloseHandle(ov.hEvent);
    if (stopped != nullptr) CloseHandle(stopped);
    result.io = io;
    result.error = error;
    return result;
  };
  if (ov.hEvent == nullptr || stopped == nullptr) return done(Io::Failed, GetLastError());
  const std::stop_callback onStop(stop, [&] { SetEvent(stopped); });
  {
    const std::lock_guard held(lock);
    if (aborted()) return done(Io::Ended);
    if (!start(port, &ov) && GetLastError() != ERROR_IO_PENDING) return done(Io::Failed, GetLastError());
  }
  bool cut = false;
  const HANDLE waits[2] = {ov.hEvent, stopped};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, enough ? kLookMillis : INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_TIMEOUT && !enough()) continue;
    cut = woke == WAIT_TIMEOUT;
    CancelIoEx(port, &ov);
    break;
  }
  const BOOL ok = GetOverlappedResult(port, &ov, &result.transferred, TRUE);
  const DWORD failure = ok ? 0 : GetLastError();
  if (cut || ok) return done(Io::Done);
  return failure == ERROR_OPERATION_ABORTED ? done(Io::Ended) : done(Io::Failed, failure);
}

}  // namespace talmir::platform
