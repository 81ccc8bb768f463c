// The device watch of Windows against the list the serial drivers publish:
// a value written under HARDWARE\DEVICEMAP\SERIALCOMM is a port that came.
// Run under wine, in tools/wine-safe.sh's own prefix.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/com_list_watch.h"

namespace {

constexpr const char* kKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* kValue = "\\Device\\TalmirTest";
constexpr const char* kPort = "COM9";

// The serial map key, made if the system has none yet (a fresh prefix).
class SerialMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
    RegDeleteValueA(key_, kValue);
    // wine's own serial driver lists every port its table names, COM9 among
    // them: the port the tests publish is taken out of the list for their time.
    for (DWORD index = 0;;) {
      char name[256];
      DWORD nameSize = sizeof name;
      char data[64];
      DWORD dataSize = sizeof data;
      DWORD type = 0;
      if (RegEnumValueA(key_, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
          ERROR_SUCCESS)
        break;
      if (type == REG_SZ && std::string(data) == kPort) {
        listed_.emplace_back(name);
        RegDeleteValueA(key_, name);
      } else {
        ++index;
      }
    }
  }
  void TearDown() override {
    if (key_ == nullptr) return;
    RegDeleteValueA(key_, kValue);
    for (const std::string& name : listed_)
      RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kPort),
                     static_cast<DWORD>(std::char_traits<char>::length(kPort) + 1));
    RegCloseKey(key_);
  }
  void publish(const char* port) const {
    ASSERT_EQ(RegSetValueExA(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                             static_cast<DWORD>(std::char_traits<char>::length(port) + 1)),
              ERROR_SUCCESS);
  }
  void withdraw() const { ASSERT_EQ(RegDeleteValueA(key_, kValue), ERROR_SUCCESS); }

  HKEY key_ = nullptr;
  // The system's own values that named kPort.
  std::vector<std::string> listed_;
};

TEST_F(SerialMap, ReportsAPortThatCameOrWentOnce) {
  talmir::platform::ComListWatch watch;
  EXPECT_EQ(watch.fd(), -1);
  EXPECT_FALSE(watch.drain());
  publish(kPort);
  EXPECT_TRUE(watch.drain());
  EXPECT_FALSE(watch.drain());
  withdraw();
  EXPECT_TRUE(watch.drain());
  EXPECT_FALSE(watch.drain());
}

TEST_F(SerialMap, AValueThatNamesNoPortIsNoChange) {
  talmir::platform::ComListWatch watch;
  publish("LPT1");
  EXPECT_FALSE(watch.drain());
}

}  // namespace
