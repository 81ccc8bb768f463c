#pragma once
// Start-up measurement and screenshots, switched on only by the environment:
//
//   TALMIR_PROBE_T0=<ns>      nanoseconds of CLOCK_REALTIME when the program was
//                             started (date +%s%N); when the window is first
//                             painted, prints "shown_ms=<ms> maxrss_kb=<kB>"
//                             on stdout and quits.
//   TALMIR_SCREENSHOT=<path>  when the window is first painted, saves a PNG of
//                             it to <path> and quits.
//
// Without either variable it does nothing.

class QWidget;

// Watches `window` for its first paint. Returns at once.
void WatchStartup(QWidget& window);
