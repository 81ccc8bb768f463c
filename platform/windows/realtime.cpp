// The worker's scheduling on Windows.

#include "platform/realtime.h"

#include <windows.h>

#include <string>

namespace talmir::platform {

void NameThisThread(const char* name) {
  // SetThreadDescription is not there before Windows 10 1607: looked up, not linked.
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
  if (describe == nullptr) return;
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  describe(GetCurrentThread(), wide.c_str());
}

// Windows lets no thread choose how late its timed waits may end.
void SetTimerSlack(std::chrono::nanoseconds) {}

bool RaiseToRealtime() {
  // Above every thread of normal priority, below the real-time class, which
  // a program of a plain user does not get.
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

}  // namespace talmir::platform
