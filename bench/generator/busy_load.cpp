#include "bench/generator/busy_load.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talmir::bench {
namespace {

// Closes every descriptor above stderr but `keep`.
void CloseAllBut(int keep) {
  if (keep > 3) close_range(3, static_cast<unsigned>(keep - 1), 0);
  close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
}

}  // namespace

BusyLoad::BusyLoad(int processes) {
  for (int i = 0; i < processes; ++i) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
      // Only the spin from here on: the parent's threads do not exist here,
      // and its descriptors must not either, or the child would count as
      // another program holding the port.
      CloseAllBut(ready[1]);
      const char done = 1;
      if (write(ready[1], &done, 1) != 1) _exit(1);
      close(ready[1]);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    close(ready[1]);
    // The port may open only once the child has let go of it.
    char done = 0;
    if (child > 0) {
      children_.push_back(child);
      if (read(ready[0], &done, 1) != 1) done = 0;
    }
    close(ready[0]);
  }
}

BusyLoad::~BusyLoad() {
  for (const int child : children_) kill(child, SIGKILL);
  for (const int child : children_) waitpid(child, nullptr, 0);
}

}  // namespace talmir::bench
