#include <atomic>

#include "platform/port_api.h"
#include "platform/port_map.h"

namespace talmir::platform {
namespace {

std::atomic<PortApi*> installed{nullptr};

}  // namespace

LineRate PortApi::lineRate(const std::string&, std::uint32_t) { return {}; }

MadeRate PortApi::ownRate(const std::string&, std::uint32_t) { return {}; }

PortDevice PortApi::portDevice(const std::string&) { return {}; }

std::vector<int> PortApi::probe(const std::vector<std::string>& names) {
  std::vector<int> errors;
  for (const std::string& name : names) {
    int error = 0;
    const Handle h = open(name, error);
    if (h != kNoHandle) close(h);
    errors.push_back(error);
  }
  return errors;
}

Handle PortApi::open(const std::string& name, PortRefusal& why) {
  int error = 0;
  const Handle h = open(name, error);
  why = refusalOf(error);
  return h;
}

std::vector<PortRefusal> PortApi::probeReasons(const std::vector<std::string>& names) {
  std::vector<PortRefusal> reasons;
  for (const int error : probe(names)) reasons.push_back(refusalOf(error));
  return reasons;
}

bool PortApi::present(Handle) { return true; }

int PortApi::failure(Handle) { return 0; }

bool PortApi::setBreak(Handle, bool) { return false; }

bool PortApi::sendBreak(Handle h, Clock::duration length, std::stop_token stop) {
  return holdBreak(length, [&](bool on) { return setBreak(h, on); },
                   [&](Clock::time_point until) { return watch(h, until, std::move(stop)); });
}

std::string PortApi::devicePath(const std::string&) const { return {}; }

PortApi& ports() {
  PortApi* api = installed.load(std::memory_order_acquire);
  return api != nullptr ? *api : systemPorts();
}

void installPorts(PortApi* api) { installed.store(api, std::memory_order_release); }

}  // namespace talmir::platform
