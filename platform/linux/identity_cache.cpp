#include "platform/linux/identity_cache.h"

#include <filesystem>

namespace talmir::platform {

DeviceIdentity IdentityCache::of(const std::string& device) {
  {
    const std::lock_guard lock(mutex_);
    if (auto known = identities_.find(device); known != identities_.end()) return known->second;
  }
  DeviceIdentity identity = identifyDevice(sysfsTty_, std::filesystem::path(device).filename());
  const std::lock_guard lock(mutex_);
  identities_.emplace(device, identity);
  return identity;
}

void IdentityCache::clear() {
  const std::lock_guard lock(mutex_);
  identities_.clear();
}

}  // namespace talmir::platform
