// Rates of a USB adapter's chip's own: which rates each device takes, the
// nearest it takes to one it does not, and the port layer setting one on a
// pseudo-terminal that a fake sysfs folder names an FT232R (a pty stores
// any rate exactly, so the rate read back is the one the layer set).
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "platform/line_rate.h"
#include "platform/own_rate.h"
#include "tests/support/adapter_sysfs.h"
#include "tests/support/case_name.h"
#include "tests/support/ports_env.h"
#include "tests/support/device_identities.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;

namespace {

namespace fs = std::filesystem;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

using talmir::testsupport::Ft232r;
using talmir::testsupport::Uart;

OwnRateAsk AskOf(const DeviceIdentity& id) {
  return [id](std::uint32_t rate) { return ownRateOf(id, rate); };
}

struct TakenCase {
  const char* name;
  DeviceIdentity identity;
  std::uint32_t rate;
  bool taken;
  std::uint32_t nearest;  // nearestOwnRate's answer
};

class OwnRateTaken : public testing::TestWithParam<TakenCase> {};

TEST_P(OwnRateTaken, AsTheModelMakesItAndTheNearestElse) {
  const TakenCase& c = GetParam();
  EXPECT_EQ(ownRateTaken(ownRateOf(c.identity, c.rate), c.rate), c.taken);
  EXPECT_EQ(nearestOwnRate(AskOf(c.identity), c.rate), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OwnRateTaken,
    testing::Values(
        // 3,000,000 / n and / (n + k/8): the FT232R's own.
        TakenCase{"Ft232rAt3M", Ft232r(), 3'000'000, true, 3'000'000},
        TakenCase{"Ft232rAt1M", Ft232r(), 1'000'000, true, 1'000'000},
        TakenCase{"Ft232rAt39Point5", Ft232r(), 75'949, true, 75'949},
        TakenCase{"Ft232rAt2M", Ft232r(), 2'000'000, true, 2'000'000},
        // Past its top: 3 Mbaud is the nearest.
        TakenCase{"Ft232rPastItsTop", Ft232r(), 3'500'000, false, 3'000'000},
        // Between 3,000,000 / 1.5 and / 2 the chip has no rate: the nearer.
        TakenCase{"Ft232rInTheGapBelow2M", Ft232r(), 1'800'000, false, 2'000'000},
        TakenCase{"Ft232rInTheGapAbove1500k", Ft232r(), 1'600'000, false, 1'500'000},
        // A UART set by its latch and a device of unknown kind make none.
        TakenCase{"UartNone", Uart(), 3'000'000, false, 0},
        TakenCase{"UartNoneBelow115200", Uart(), 75'949, false, 0},
        TakenCase{"UnknownNone", DeviceIdentity{}, 1'000'000, false, 0}),
    talmir::testsupport::CaseName());

TEST(OwnRate, TakenOnlyWithinTheToleranceOfTheRateAsked) {
  const MadeRate made{MadeRate::Kind::Made, 100'000};
  EXPECT_TRUE(ownRateTaken(made, 100'400));
  EXPECT_FALSE(ownRateTaken(made, 100'600));
  EXPECT_FALSE(ownRateTaken({MadeRate::Kind::Refused, 100'000}, 100'000));
  EXPECT_FALSE(ownRateTaken({}, 100'000));
  EXPECT_FALSE(ownRateTaken(made, 0));
}

class OwnRateOnAPty : public testing::Test {
 protected:
  PtyPair pty;
  talmir::testsupport::AdapterSysfs sysfs{fs::path(pty.slavePath()).filename()};
  PortsEnv env{mapItem("COM3", pty.slavePath()), sysfs.tty().string(), systemUartIo()};
  PosixPorts& api = env.ports();
};

TEST_F(OwnRateOnAPty, TheLayerAnswersForTheChipAndSetsItsRatesExactly) {
  ASSERT_EQ(api.lineRate("COM3", 1).device, "FTDI FT232R");
  for (const std::uint32_t rate : {3'000'000u, 1'000'000u, 75'949u}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(ownRateTaken(api.ownRate("COM3", rate), rate));
    const Handle h = api.open("COM3");
    ASSERT_NE(h, kNoHandle);
    PortSettings settings;
    ASSERT_TRUE(api.getSettings(h, settings));
    settings.baudRate = rate;
    settings.divisor = 0;
    ASSERT_TRUE(api.setSettings(h, settings));
    EXPECT_EQ(pty.masterBaud(), rate);
    PortSettings back;
    ASSERT_TRUE(api.getSettings(h, back));
    EXPECT_EQ(back.baudRate, rate);
    EXPECT_EQ(back.divisor, 0u);
    api.close(h);
  }
  // Unknown for a name the map does not list.
  EXPECT_EQ(api.ownRate("COM4", 3'000'000).kind, MadeRate::Kind::Unknown);
}

TEST(OwnRateOnAPtyOfUnknownKind, TheLayerVouchesForNone) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  EXPECT_EQ(env.ports().ownRate("COM3", 3'000'000).kind, MadeRate::Kind::Unknown);
}

}  // namespace
