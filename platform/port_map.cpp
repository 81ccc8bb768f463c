#include "platform/port_map.h"

#include <algorithm>

namespace talmir::platform {

PortMap::PortMap(std::vector<PortEntry> entries) : entries_(std::move(entries)) {}

PortMap PortMap::ofSystem(const std::vector<std::string>& paths) {
  PortMap map;
  map.followsSystem_ = true;
  map.follow(paths);
  return map;
}

void PortMap::follow(const std::vector<std::string>& paths) {
  if (!followsSystem_) return;
  for (const std::string& path : paths) {
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const PortEntry& e) { return e.device == path; });
    if (known) continue;
    const std::string name = freeName(paths);
    if (name.empty()) return;
    const auto given = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const PortEntry& e) { return e.name == name; });
    if (given == entries_.end()) {
      entries_.push_back({name, path});
    } else {
      given->device = path;
    }
  }
}

std::string PortMap::freeName(const std::vector<std::string>& paths) const {
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (device(name).empty()) return name;
  }
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (std::find(paths.begin(), paths.end(), device(name)) == paths.end()) return name;
  }
  return {};
}

PortMap PortMap::parse(std::string_view text) {
  std::vector<PortEntry> entries;
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    const auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, eq);
    const std::string_view path = item.substr(eq + 1);
    if (!isPortName(name) || path.empty()) continue;
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const PortEntry& e) { return e.name == name; });
    if (!known) entries.push_back({std::string(name), std::string(path)});
  }
  return PortMap(std::move(entries));
}

std::string PortMap::device(const std::string& name) const {
  if (isDevicePath(name)) return name;
  for (const auto& e : entries_) {
    if (e.name == name) return e.device;
  }
  return {};
}

bool isPortName(std::string_view name) {
  if (name.size() < 4 || name.size() > 5 || name.substr(0, 3) != "COM") return false;
  const std::string_view digits = name.substr(3);
  if (digits.front() == '0') return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 16;
}

}  // namespace talmir::platform

namespace talmir::platform {

bool isDevicePath(std::string_view name) { return name.size() > 1 && name.front() == '/'; }

}  // namespace talmir::platform
