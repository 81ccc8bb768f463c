#pragma once
// Win32 error codes as the port layer's error values, and their text.
//
// The layers above act on a few errno values (ENOENT: no such port, EBUSY:
// another program has it, EIO: the device failed); a Win32 code that means
// one of them becomes it, any other is carried as its negative, so that its
// text is still the system's own.

#include <string>

namespace talmir::platform {

// The layer's error value for Win32 code `code` (GetLastError()).
int errorFromWin32(unsigned long code);

// The system's text for a Win32 code (FormatMessage), without the trailing
// full stop and line break; "Windows error N" when the system has none.
std::string win32Text(unsigned long code);

}  // namespace talmir::platform
