#pragma once
// Runs a call while this thread alone gets a signal every moment, so that a
// system call in it that waits interruptibly ends its wait: the kernel's
// close of a serial port waits so for the output to drain, and there is no
// other way for a user without CAP_SYS_ADMIN to end that wait.
//
// The signal is a real-time one with a handler that does nothing, installed
// once without SA_RESTART; a POSIX timer aimed at the calling thread
// (SIGEV_THREAD_ID) sends it, so no other thread ever receives it, and the
// rest of the program (the window's toolkit, a signalfd for SIGINT) sees
// nothing of it. A signal that another part of the process already handles
// is left alone: then nothing is armed.

#include <chrono>
#include <functional>

namespace talmir::platform {

// The signal runInterrupted sends.
int interruptSignal();

// Runs `call` on this thread with the signal arriving every `period` from
// the first period on, and none once it has returned. False, with `call`
// run all the same, when the signal or the timer cannot be had.
bool runInterrupted(const std::function<void()>& call,
                    std::chrono::microseconds period = std::chrono::milliseconds(1));

// Closes `fd`, with any wait of the close for output to drain cut short.
void closeWithoutDrain(int fd);

}  // namespace talmir::platform
