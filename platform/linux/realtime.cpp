#include "platform/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace talmir::platform {
namespace {

// Well below the kernel's threaded interrupt handlers (50): the UART's own
// interrupt must still come first.
constexpr int kPriority = 10;

bool SetFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

void NameThisThread(const char* name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

void SetTimerSlack(std::chrono::nanoseconds slack) {
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack.count()), 0, 0, 0);
}

bool RaiseToRealtime() {
  if (SetFifo(kPriority)) return true;
  // Without privilege, RLIMIT_RTPRIO caps the priority a thread may take.
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return false;
  return limit.rlim_cur < static_cast<rlim_t>(kPriority) && SetFifo(static_cast<int>(limit.rlim_cur));
}

}  // namespace talmir::platform
