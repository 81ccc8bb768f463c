// What Windows' hardware ids of serial ports give the rate models.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rate_model.h"
#include "platform/usb_hardware_id.h"
#include "tests/support/case_name.h"

using talmir::platform::familyName;
using talmir::platform::identityOfUsb;
using talmir::platform::parseUsbHardwareId;
using talmir::platform::UsbHardwareId;

namespace {

struct IdCase {
  const char* name;
  const char* id;
  std::optional<UsbHardwareId> expected;
  // The family the rate models then know the device as; empty: unknown.
  const char* family;
};
using talmir::testsupport::PrintTo;

class HardwareId : public ::testing::TestWithParam<IdCase> {};

TEST_P(HardwareId, GivesTheUsbIdsAndTheFamily) {
  const IdCase& c = GetParam();
  const std::optional<UsbHardwareId> ids = parseUsbHardwareId(c.id);
  ASSERT_EQ(ids, c.expected);
  if (!ids) return;
  EXPECT_EQ(familyName(identityOfUsb(*ids, {})), c.family);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HardwareId,
    ::testing::Values(
        IdCase{"Ft232r", "USB\\VID_0403&PID_6001&REV_0600", UsbHardwareId{0x0403, 0x6001, 0x0600}, "FTDI FT232R"},
        IdCase{"Ft2232hInterface", "USB\\VID_0403&PID_6010&REV_0700&MI_01", UsbHardwareId{0x0403, 0x6010, 0x0700},
               "FTDI FT2232H"},
        IdCase{"LowerCaseHex", "usb\\vid_0403&pid_6015&rev_1000", UsbHardwareId{0x0403, 0x6015, 0x1000},
               "FTDI FT-X"},
        // FTDI's driver names its port without the chip's release: no model.
        IdCase{"FtdiBusPort", "FTDIBUS\\COMPORT&VID_0403&PID_6001", UsbHardwareId{0x0403, 0x6001, std::nullopt}, ""},
        IdCase{"Cp2102", "USB\\VID_10C4&PID_EA60&REV_0100", UsbHardwareId{0x10C4, 0xEA60, 0x0100},
               "Silicon Labs CP210x (taken as CP2102)"},
        IdCase{"Cp2108", "USB\\VID_10C4&PID_EA71&REV_0100", UsbHardwareId{0x10C4, 0xEA71, 0x0100},
               "Silicon Labs CP2108"},
        // Silicon Labs' vendor id on a product that is no USB UART of theirs.
        IdCase{"SiliconLabsOther", "USB\\VID_10C4&PID_8A2A&REV_0100", UsbHardwareId{0x10C4, 0x8A2A, 0x0100}, ""},
        IdCase{"Ch340", "USB\\VID_1A86&PID_7523&REV_0264", UsbHardwareId{0x1A86, 0x7523, 0x0264}, "WCH CH340/CH341"},
        // Windows gives no bcdUSB or bMaxPacketSize0, which tell PL2303 types apart.
        IdCase{"Pl2303", "USB\\VID_067B&PID_2303&REV_0300", UsbHardwareId{0x067B, 0x2303, 0x0300}, ""},
        IdCase{"CdcAcm", "USB\\VID_2341&PID_0043&REV_0001", UsbHardwareId{0x2341, 0x0043, 0x0001}, ""},
        IdCase{"NoRelease", "USB\\VID_1A86&PID_7523", UsbHardwareId{0x1A86, 0x7523, std::nullopt},
               "WCH CH340/CH341"},
        // Not USB: the PC's own 16550.
        IdCase{"AcpiUart", "ACPI\\PNP0501", std::nullopt, ""},
        IdCase{"Empty", "", std::nullopt, ""},
        IdCase{"ShortVendor", "USB\\VID_403&PID_6001&REV_0600", std::nullopt, ""},
        IdCase{"LongProduct", "USB\\VID_0403&PID_60011&REV_0600", std::nullopt, ""},
        IdCase{"NotHex", "USB\\VID_04G3&PID_6001", std::nullopt, ""},
        IdCase{"BadRelease", "USB\\VID_0403&PID_6001&REV_06", std::nullopt, ""},
        IdCase{"NoProduct", "USB\\VID_0403&REV_0600", std::nullopt, ""},
        IdCase{"FieldInsideAnother", "USB\\XVID_0403&XPID_6001", std::nullopt, ""},
        IdCase{"ZeroVendor", "USB\\VID_0000&PID_6001", std::nullopt, ""}),
    talmir::testsupport::CaseName{});

TEST(HardwareIdentity, KeepsTheProductStringThatTellsCp210xPartsApart) {
  const auto ids = parseUsbHardwareId("USB\\VID_10C4&PID_EA60&REV_0100");
  ASSERT_TRUE(ids);
  const auto identity = identityOfUsb(*ids, "CP2102N USB to UART Bridge Controller");
  EXPECT_EQ(identity.vendor, 0x10C4);
  EXPECT_EQ(identity.product, 0xEA60);
  EXPECT_EQ(identity.release, 0x0100);
  EXPECT_EQ(identity.productName, "CP2102N USB to UART Bridge Controller");
  EXPECT_EQ(familyName(identity), "Silicon Labs CP2102N");
}

}  // namespace
