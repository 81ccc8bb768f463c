#include "cli/posted_calls.h"

namespace talmir::cli {

void PostedCalls::push(std::function<void()> call) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void PostedCalls::runAll() {
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

bool PostedCalls::empty() const {
  const std::lock_guard lock(mutex_);
  return calls_.empty();
}

}  // namespace talmir::cli
