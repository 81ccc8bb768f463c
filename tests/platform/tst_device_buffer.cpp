// How long the port layer lets a device's own buffer drain when its driver
// never reports the transmitter empty: the buffer's size by family, from
// the identity sysfs gives, and that many frames' line time.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/device_buffer.h"
#include "tests/support/case_name.h"
#include "tests/support/device_identities.h"

using namespace talmir::platform;

namespace {

struct BufferCase {
  const char* name;
  DeviceIdentity identity;
  std::uint32_t bytes;
};

DeviceIdentity Ftdi(std::uint16_t release) { return talmir::testsupport::Ft232r(release); }
using talmir::testsupport::Uart;

DeviceIdentity Driver(const char* name) {
  DeviceIdentity id;
  id.driver = name;
  return id;
}

class TransmitBuffer : public testing::TestWithParam<BufferCase> {};

TEST_P(TransmitBuffer, IsTheFamilysOwnOrMoreThanAnyWhereUnknown) {
  EXPECT_EQ(transmitBufferBytes(GetParam().identity), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Families, TransmitBuffer,
    testing::Values(BufferCase{"Uart16550Fifo", Uart(), 16},
                    BufferCase{"Ft232r", Ftdi(0x0600), 256},
                    BufferCase{"Ft232bAsQemuModelsIt", Ftdi(0x0400), 128},
                    BufferCase{"Ft2232h", Ftdi(0x0700), 4096},
                    BufferCase{"FtX", Ftdi(0x1000), 512},
                    BufferCase{"Cp210xNotListed", Driver("cp210x"), 4096},
                    BufferCase{"APseudoTerminal", DeviceIdentity{}, 4096}),
    talmir::testsupport::CaseName());

TEST(FramesLineTime, IsTenBitsAFrameAtTheRate) {
  using std::chrono::microseconds;
  EXPECT_EQ(std::chrono::duration_cast<microseconds>(framesLineTime(16, 115200)), microseconds(1388));
  // An FT232R's buffer at 300 baud: seconds, which the wait must allow.
  EXPECT_EQ(std::chrono::duration_cast<microseconds>(framesLineTime(256, 300)), microseconds(8533333));
  EXPECT_EQ(framesLineTime(16, 0), std::chrono::nanoseconds::max());
}

}  // namespace
