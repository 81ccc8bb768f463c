#include "platform/adapter_stop.h"

namespace talmir::platform {

AdapterStop adapterStopFor(const DeviceIdentity& device) {
  if (device.driver == "ftdi_sio" || device.driver == "pl2303") return {true, true};
  if (device.driver == "cp210x") return {true, false};
  return {};
}

}  // namespace talmir::platform
