#include "platform/windows/serial_comm.h"

#include <windows.h>
// After windows.h: SetupAPI's headers use its types.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>

#include "platform/port_map.h"

namespace talmir::platform {
namespace {

int comNumber(const std::string& name) { return std::stoi(name.substr(3)); }

// A registry string value as it is stored, without its terminating zeros.
std::string valueText(const std::vector<char>& data, DWORD size) {
  std::string text(data.data(), std::min<std::size_t>(size, data.size()));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> systemComPorts() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD index = 0;; ++index) {
    char valueName[256];
    DWORD nameSize = sizeof valueName;
    std::vector<char> data(256);
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG result = RegEnumValueA(key, index, valueName, &nameSize, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    const std::string name = valueText(data, dataSize);
    if (isPortName(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  RegCloseKey(key);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return comNumber(a) < comNumber(b); });
  return names;
}

std::vector<ComDevice> comDevices() {
  std::vector<ComDevice> found;
  HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return found;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    // The port's COM name is the PortName value of its device key.
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    std::vector<char> port(64);
    DWORD portSize = static_cast<DWORD>(port.size());
    DWORD type = 0;
    const bool named = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port.data()),
                                        &portSize) == ERROR_SUCCESS && type == REG_SZ;
    RegCloseKey(key);
    if (!named || !isPortName(valueText(port, portSize))) continue;
    ComDevice com{valueText(port, portSize), {}, device.DevInst};
    std::vector<char> friendly(256);
    DWORD friendlySize = 0;
    if (SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly.data()),
                                          static_cast<DWORD>(friendly.size()), &friendlySize))
      com.friendlyName = valueText(friendly, friendlySize);
    found.push_back(std::move(com));
  }
  SetupDiDestroyDeviceInfoList(devices);
  return found;
}

std::map<std::string, std::string> comFriendlyNames() {
  std::map<std::string, std::string> names;
  for (const ComDevice& device : comDevices())
    if (!device.friendlyName.empty()) names[device.name] = device.friendlyName;
  return names;
}

std::string comDevicePath(const std::string& name) {
  if (name.rfind("\\\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

}  // namespace talmir::platform
