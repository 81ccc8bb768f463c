// The identity of a COM port's device on Windows: the USB ids in its hardware
// id and the product string its device reported, through the configuration
// manager. Nothing of it opens the port.

#include "platform/device_identity.h"

#include <windows.h>
// After windows.h: their types. initguid.h first: the property keys are
// defined here, not declared.
#include <cfgmgr32.h>
#include <initguid.h>
#include <devpkey.h>

#include <string>
#include <vector>

#include "platform/usb_hardware_id.h"
#include "platform/windows/serial_comm.h"

namespace talmir::platform {
namespace {

// The hardware ids of device node `node`, the most specific first.
std::vector<std::string> hardwareIds(DEVINST node) {
  ULONG size = 0;
  if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_HARDWAREID, nullptr, nullptr, &size, 0) != CR_BUFFER_SMALL ||
      size == 0)
    return {};
  std::vector<char> data(size + 2, '\0');
  ULONG type = 0;
  if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_HARDWAREID, &type, data.data(), &size, 0) != CR_SUCCESS ||
      type != REG_MULTI_SZ)
    return {};
  std::vector<std::string> ids;
  for (const char* id = data.data(); *id != '\0' && id < data.data() + size; id += ids.back().size() + 1)
    ids.emplace_back(id);
  return ids;
}

// The product string the USB device reported (iProduct), in UTF-8; empty
// where there is none.
std::string busReportedName(DEVINST node) {
  DEVPROPTYPE type = 0;
  ULONG size = 0;
  if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_BusReportedDeviceDesc, &type, nullptr, &size, 0) !=
          CR_BUFFER_SMALL ||
      size < sizeof(wchar_t))
    return {};
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                               reinterpret_cast<PBYTE>(text.data()), &size, 0) != CR_SUCCESS ||
      type != DEVPROP_TYPE_STRING)
    return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string name(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, name.data(), bytes, nullptr, nullptr);
  name.resize(static_cast<std::size_t>(bytes - 1));
  return name;
}

// The first of the node's hardware ids that has USB ids.
std::optional<UsbHardwareId> usbIds(DEVINST node) {
  for (const std::string& id : hardwareIds(node))
    if (auto ids = parseUsbHardwareId(id)) return ids;
  return std::nullopt;
}

}  // namespace

// `ttyName` is the COM name; Windows has no sysfs. A port that FTDI's
// driver makes is a child of the USB device and names no release: the
// release and the product string are then the parent's.
DeviceIdentity identifyDevice(const std::string&, const std::string& ttyName) {
  for (const ComDevice& device : comDevices()) {
    if (device.name != ttyName) continue;
    DEVINST node = device.node;
    std::optional<UsbHardwareId> ids = usbIds(node);
    DEVINST parent = 0;
    if (ids && !ids->release && CM_Get_Parent(&parent, node, 0) == CR_SUCCESS) {
      if (const auto above = usbIds(parent); above && above->vendor == ids->vendor && above->product == ids->product) {
        ids = above;
        node = parent;
      }
    }
    if (!ids) return {};
    return identityOfUsb(*ids, busReportedName(node));
  }
  return {};
}

DeviceIdentity identifyDeviceAt(const std::string& path) {
  // "\\.\COM3" or "COM3".
  const std::string name = path.rfind("\\\\.\\", 0) == 0 ? path.substr(4) : path;
  return identifyDevice({}, name);
}

}  // namespace talmir::platform
