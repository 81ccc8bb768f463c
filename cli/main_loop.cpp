// What the main loop is on every system; the waits are each system's own.
#include "cli/main_loop.h"

namespace talmir::cli {

generator::PostToMain MainLoop::poster() {
  return [this](std::function<void()> call) { Post(std::move(call)); };
}

}  // namespace talmir::cli
