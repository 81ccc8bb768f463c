#include "platform/linux/sysfs_scan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "platform/linux/text_file.h"

namespace fs = std::filesystem;

namespace talmir::platform {

std::string sysfsAttribute(const std::string& file) {
  std::string line(firstLineOf(readTextFile(file)));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

namespace {

std::string firstLine(const fs::path& file) { return sysfsAttribute(file.string()); }

std::set<std::string> consoleDevices(const fs::path& root) {
  const std::string active = firstLine(root / "console" / "active");
  std::set<std::string> names;
  for (std::string_view word : wordsOf(active)) names.emplace(word);
  return names;
}

struct Candidate {
  int rank;
  std::string prefix;
  long number;
  std::string name;

  bool operator<(const Candidate& o) const {
    return std::tie(rank, prefix, number, name) < std::tie(o.rank, o.prefix, o.number, o.name);
  }
};

Candidate candidateFor(const std::string& name) {
  std::size_t split = name.size();
  while (split > 0 && name[split - 1] >= '0' && name[split - 1] <= '9') --split;
  Candidate c{3, name.substr(0, split), -1, name};
  if (split < name.size()) c.number = std::stol(name.substr(split));
  if (c.prefix == "ttyS") c.rank = 0;
  if (c.prefix == "ttyUSB") c.rank = 1;
  if (c.prefix == "ttyACM") c.rank = 2;
  return c;
}

bool isSerialDevice(const fs::path& entry, const std::string& name) {
  std::error_code ec;
  if (!fs::exists(entry / "device", ec)) return false;
  if (name.rfind("ttyS", 0) == 0 && firstLine(entry / "type") == "0") return false;
  return true;
}

}  // namespace

std::vector<std::string> serialDevicePaths(const std::string& sysfsTty, const std::string& devDir) {
  const fs::path root(sysfsTty);
  const auto console = consoleDevices(root);
  std::vector<Candidate> found;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(root, ec)) {
    const std::string name = item.path().filename().string();
    if (console.count(name) != 0 || !isSerialDevice(item.path(), name)) continue;
    found.push_back(candidateFor(name));
  }
  std::sort(found.begin(), found.end());

  std::vector<std::string> paths;
  for (const auto& c : found) paths.push_back(devDir + "/" + c.name);
  return paths;
}

std::string usbDeviceDir(const std::string& sysfsTty, const std::string& ttyName) {
  std::error_code ec;
  fs::path dir = fs::canonical(fs::path(sysfsTty) / ttyName / "device", ec);
  if (ec) return {};
  // A USB serial adapter's tty hangs below its interface, which hangs below
  // the USB device: a few levels up at most. The first directory with a
  // descriptor is that device; going further would reach the hub above it,
  // whose product name ("xHCI Host Controller") is not the adapter's.
  for (int level = 0; level < 8 && dir.has_relative_path(); ++level) {
    if (fs::exists(dir / "idVendor", ec) || fs::exists(dir / "product", ec)) return dir.string();
    dir = dir.parent_path();
  }
  return {};
}

std::string usbProductName(const std::string& sysfsTty, const std::string& ttyName) {
  const std::string dir = usbDeviceDir(sysfsTty, ttyName);
  return dir.empty() ? std::string() : firstLine(fs::path(dir) / "product");
}

std::string describeDevice(const std::string& sysfsTty, const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  const std::string product =
      ec ? std::string() : usbProductName(sysfsTty, real.filename().string());
  return product.empty() ? path : path + " - " + product;
}

}  // namespace talmir::platform
