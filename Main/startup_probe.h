#pragma once
// Start-up measurement and screenshots, switched on only by the environment:
//
//   TALMIR_PROBE_T0=<ns>      nanoseconds of CLOCK_REALTIME when the program was
//                             started (date +%s%N); when the window is first
//                             painted, prints "shown_ms=<ms> maxrss_kb=<kB>"
//                             on stdout, then a line "phases_ms <name>=<ms> ..."
//                             with the time of each phase that MarkStartup
//                             ended, in order, the last one "paint" (from the
//                             last mark to the end of the first paint), and
//                             quits.
//   TALMIR_SCREENSHOT=<path>  when the window is first painted, saves a PNG of
//                             it to <path> and quits.
//
// Without either variable it does nothing.

class QWidget;

// Watches `window` for its first paint. Returns at once.
void WatchStartup(QWidget& window);

// Notes that start-up has come to the end of the phase `name`, which must be
// a string literal (a word in lower case). Costs a clock reading when
// TALMIR_PROBE_T0 is set, nothing otherwise; marks after the first paint's
// report are not shown.
void MarkStartup(const char* name);
