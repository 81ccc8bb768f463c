#include "platform/device_identity.h"

namespace talmir::platform {

// Windows has no sysfs to read: every device's identity stays empty, so its
// rate is told as "unknown" and the port's own read-back decides. The USB
// vendor and product would come from SetupAPI's hardware ids.
DeviceIdentity identifyDevice(const std::string&, const std::string&) { return {}; }

}  // namespace talmir::platform
