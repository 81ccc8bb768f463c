#pragma once
// Real-time scheduling for the worker, where the system grants it.

namespace talmir::generator {

// Moves the calling thread to SCHED_FIFO at a low real-time priority, so that
// busy programs at normal priority cannot delay its wake-ups: allowed to
// root and up to RLIMIT_RTPRIO for everyone else. The thread only ever
// sleeps or makes short port calls, so it cannot starve the machine. True
// when granted; otherwise nothing changes and the worker runs as before.
bool RaiseToRealtime();

}  // namespace talmir::generator
