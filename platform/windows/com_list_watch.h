#pragma once
// The device watch of Windows: the COM ports the serial drivers publish
// (serial_comm.h), read again at each drain. It needs no window to receive
// device messages and no thread of its own; the owner's timer asks it.

#include <string>
#include <vector>

#include "platform/device_watch.h"

namespace talmir::platform {

class ComListWatch final : public DeviceWatch {
 public:
  ComListWatch();

  int fd() const override { return -1; }
  // True when the list of COM ports differs from the one the last call saw.
  bool drain() override;

 private:
  std::vector<std::string> seen_;
};

}  // namespace talmir::platform
