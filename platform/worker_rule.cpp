#include "platform/worker_rule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace talmir::platform {
namespace {

std::atomic<bool> checking{false};
std::mutex queryMutex;
std::function<bool()> query;

}  // namespace

void setWorkerHeldQuery(std::function<bool()> held) {
  const std::lock_guard lock(queryMutex);
  query = std::move(held);
}

void checkWorkerRule(bool on) { checking.store(on, std::memory_order_relaxed); }

void expectWorkerHeld(const char* where) {
  if (!checking.load(std::memory_order_relaxed)) return;
  const std::lock_guard lock(queryMutex);
  if (!query || query()) return;
  std::fprintf(stderr, "worker rule broken: %s while the worker is not held\n", where);
  std::abort();
}

}  // namespace talmir::platform
