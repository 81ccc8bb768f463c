#pragma once
// The ports as the window first lists them. Their devices are watched from
// before the look, so that a device that comes or goes during it is seen
// afterwards; the look then opens each device once to tell whether it would
// open. It needs no toolkit: the program runs it on a thread of its own
// while the application connects to the display, since the look reads every
// process's descriptors and is the longest step of the start-up that is the
// program's own.

#include <memory>

#include "platform/device_watch.h"
#include "serial/port_listing.h"

struct StartupPorts {
  std::unique_ptr<talmir::platform::DeviceWatch> watch;
  talmir::serial::PortListing listing;
};

// The watch, then the look, for the ports TALMIR_PORTS or the system names.
StartupPorts LookAtPorts();
