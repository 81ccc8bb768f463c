#include <gtest/gtest.h>

#include "platform/by_id_link.h"
#include "platform/device_identity.h"
#include "platform/linux/sysfs_scan.h"
#include "tests/platform/fake_sysfs.h"

namespace fs = std::filesystem;
using talmir::platform::DeviceIdentity;
using talmir::platform::byIdLink;
using talmir::platform::identifyDevice;

namespace {

// The layouts the kernel gives: a USB adapter's tty below the usb-serial port
// device, below the interface, below the USB device with the descriptors and
// the root hub above; an 8250 port as the PNP device itself (older kernels)
// or as a serial-core port and controller above the platform device (newer).
class Identity : public talmir::testsupport::FakeSysfs {
 protected:
  static constexpr const char* kHub = "pci0000:00/0000:00:14.0/usb1";
  static constexpr const char* kAdapter = "pci0000:00/0000:00:14.0/usb1/1-2";
  static constexpr const char* kPort = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0";

  void addUsbAdapter(const std::string& driver) {
    addTty("ttyUSB0", kPort);
    bind(kPort, "usb-serial", driver);
    setAttribute(kHub, "idVendor", "1d6b");
    setAttribute(kHub, "product", "xHCI Host Controller");
  }
  void describeAdapter() {
    setAttribute(kAdapter, "idVendor", "0403");
    setAttribute(kAdapter, "idProduct", "6001");
    setAttribute(kAdapter, "bcdDevice", "0600");
    setAttribute(kAdapter, "product", "FT232R USB UART");
    setAttribute(kAdapter, "version", " 2.00");
    setAttribute(kAdapter, "bDeviceClass", "00");
    setAttribute(kAdapter, "bMaxPacketSize0", "8");
  }
  DeviceIdentity identify(const std::string& tty) const { return identifyDevice(ttyRoot(), tty); }
};

// The by-id folder as udev fills it: a link per adapter, named after its
// hardware, to the tty's node.
TEST_F(Identity, ByIdLinkIsTheOneThatLeadsToTheDevice) {
  const fs::path byId = fs::path(devDir()) / "serial" / "by-id";
  fs::create_directories(byId);
  const fs::path usb0 = fs::path(devDir()) / "ttyUSB0";
  const fs::path usb1 = fs::path(devDir()) / "ttyUSB1";
  writeFile(usb0, "");
  writeFile(usb1, "");
  writeFile(byId / "not-a-link", "");
  fs::create_symlink("../../ttyUSB1", byId / "usb-Prolific_PL2303-if00-port0");
  fs::create_symlink("../../ttyUSB0", byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  fs::create_symlink("../../ttyUSB9", byId / "usb-Gone-if00-port0");
  const std::string ftdi = (byId / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
  EXPECT_EQ(byIdLink(usb0.string(), byId.string()), ftdi);
  // The same device through a link of the user's own.
  fs::create_symlink(usb0, fs::path(devDir()) / "mine");
  EXPECT_EQ(byIdLink(devDir() + "/mine", byId.string()), ftdi);
  EXPECT_EQ(byIdLink(ftdi, byId.string()), ftdi);
  EXPECT_EQ(byIdLink(usb1.string(), byId.string()), (byId / "usb-Prolific_PL2303-if00-port0").string());
}

TEST_F(Identity, NoByIdLinkWithoutTheFolderOrTheDevice) {
  writeFile(fs::path(devDir()) / "ttyUSB0", "");
  EXPECT_EQ(byIdLink(devDir() + "/ttyUSB0", devDir() + "/serial/by-id"), "");
  EXPECT_EQ(byIdLink(devDir() + "/ttyUSB7", devDir()), "");
  // A folder with links, none to the device.
  fs::create_symlink("ttyUSB0", fs::path(devDir()) / "other");
  writeFile(fs::path(devDir()) / "ttyS0", "");
  EXPECT_EQ(byIdLink(devDir() + "/ttyS0", devDir()), "");
}

TEST_F(Identity, UsbAdapterGivesDriverAndDescriptors) {
  addUsbAdapter("ftdi_sio");
  describeAdapter();
  const DeviceIdentity id = identify("ttyUSB0");
  EXPECT_EQ(id.driver, "ftdi_sio");
  EXPECT_EQ(id.vendor, 0x0403);
  EXPECT_EQ(id.product, 0x6001);
  EXPECT_EQ(id.release, 0x0600);
  EXPECT_EQ(id.productName, "FT232R USB UART");
  EXPECT_EQ(id.usbVersion, 0x0200);
  EXPECT_EQ(id.deviceClass, 0x00);
  EXPECT_EQ(id.maxPacketSize0, 8);
  EXPECT_EQ(id.uartClock, 0u);
}

TEST_F(Identity, UsbVersionAndClassAsSysfsPrintsThem) {
  addUsbAdapter("pl2303");
  setAttribute(kAdapter, "idVendor", "067b");
  setAttribute(kAdapter, "version", " 1.10");
  setAttribute(kAdapter, "bDeviceClass", "02");
  setAttribute(kAdapter, "bMaxPacketSize0", "64");
  const DeviceIdentity id = identify("ttyUSB0");
  EXPECT_EQ(id.usbVersion, 0x0110);
  EXPECT_EQ(id.deviceClass, 0x02);
  EXPECT_EQ(id.maxPacketSize0, 64);
}

TEST_F(Identity, AdapterWithoutProductStringDoesNotTakeTheHubs) {
  addUsbAdapter("ch341-uart");
  setAttribute(kAdapter, "idVendor", "1a86");
  const DeviceIdentity id = identify("ttyUSB0");
  EXPECT_EQ(id.vendor, 0x1A86);
  EXPECT_EQ(id.productName, "");
  EXPECT_EQ(talmir::platform::usbProductName(ttyRoot(), "ttyUSB0"), "");
}

TEST_F(Identity, GarbledDescriptorsReadAsZero) {
  addUsbAdapter("ftdi_sio");
  setAttribute(kAdapter, "idVendor", "04x3");
  setAttribute(kAdapter, "bcdDevice", "10600");
  setAttribute(kAdapter, "version", "two");
  const DeviceIdentity id = identify("ttyUSB0");
  EXPECT_EQ(id.vendor, 0);
  EXPECT_EQ(id.release, 0);
  EXPECT_EQ(id.usbVersion, 0);
}

TEST_F(Identity, AcmDeviceHangsOnItsInterface) {
  addTty("ttyACM0", "usb1/1-3/1-3:1.0");
  bind("usb1/1-3/1-3:1.0", "usb", "cdc_acm");
  setAttribute("usb1/1-3", "idVendor", "2341");
  setAttribute("usb1/1-3", "product", "Arduino Uno");
  const DeviceIdentity id = identify("ttyACM0");
  EXPECT_EQ(id.driver, "cdc_acm");
  EXPECT_EQ(id.vendor, 0x2341);
  EXPECT_EQ(id.productName, "Arduino Uno");
}

TEST_F(Identity, UartOnItsOwnDeviceGivesDriverAndClock) {
  addTty("ttyS0", "pnp0/00:01", 4);
  bind("pnp0/00:01", "pnp", "serial");
  writeFile(tty() / "ttyS0" / "uartclk", "1843200");
  const DeviceIdentity id = identify("ttyS0");
  EXPECT_EQ(id.driver, "serial");
  EXPECT_EQ(id.uartClock, 1843200u);
  EXPECT_EQ(id.vendor, 0);
  EXPECT_EQ(id.maxPacketSize0, 0);
}

TEST_F(Identity, SerialCorePortAndControllerAreLookedThrough) {
  const std::string hardware = "platform/serial8250";
  const std::string controller = hardware + "/serial8250:0";
  const std::string port = controller + "/serial8250:0.1";
  addTty("ttyS1", port, 4);
  bind(hardware, "platform", "serial8250");
  bind(controller, "serial-base", "ctrl");
  bind(port, "serial-base", "port");
  writeFile(tty() / "ttyS1" / "uartclk", "1843200");
  const DeviceIdentity id = identify("ttyS1");
  EXPECT_EQ(id.driver, "serial8250");
  EXPECT_EQ(id.uartClock, 1843200u);
}

TEST_F(Identity, VirtualAndMissingTtysHaveNone) {
  addVirtualTty("tty1");
  EXPECT_EQ(identify("tty1").driver, "");
  EXPECT_EQ(identify("ttyUSB7").driver, "");
  EXPECT_EQ(identify("ttyUSB7").vendor, 0);
}

TEST_F(Identity, DeviceWithoutDriverHasNoDriverName) {
  addTty("ttyS3", "platform/serial8250/tty/ttyS3", 0);
  EXPECT_EQ(identify("ttyS3").driver, "");
}

}  // namespace
