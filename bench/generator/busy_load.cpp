#include "bench/generator/busy_load.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talmir::bench {

BusyLoad::BusyLoad(int processes) {
  for (int i = 0; i < processes; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      // Only the spin from here on: the parent's threads do not exist here.
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (child > 0) children_.push_back(child);
  }
}

BusyLoad::~BusyLoad() {
  for (const int child : children_) kill(child, SIGKILL);
  for (const int child : children_) waitpid(child, nullptr, 0);
}

}  // namespace talmir::bench
