#pragma once
// The worker thread's standing with the system's scheduler: its name, how
// closely its timed waits are kept, and real-time priority where the system
// grants it. One implementation per system (linux/, windows/).

#include <chrono>

namespace talmir::platform {

// Names the calling thread, so that top and the benchmark can tell the
// worker from the window's threads.
void NameThisThread(const char* name);

// Asks the system to end the calling thread's timed waits within `slack`
// of their deadline, where it lets a thread choose.
void SetTimerSlack(std::chrono::nanoseconds slack);

// Raises the calling thread above busy programs at normal priority, so that
// they cannot delay its wake-ups: on Linux SCHED_FIFO at a low real-time
// priority (allowed to root and up to RLIMIT_RTPRIO for everyone else). The
// thread only ever sleeps or makes short port calls, so it cannot starve the
// machine. True when granted; otherwise nothing changes.
bool RaiseToRealtime();

}  // namespace talmir::platform
