// Series and stream on a pseudo-terminal: what the far end of the line gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "generator/gen_state.h"
#include "tests/support/generator_rig.h"
#include "serial/serial_port.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace talmir::gentest {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

using generator::GenMode;
using generator::gmIdle;
using generator::Pattern;
using Bytes = std::vector<std::uint8_t>;

// A real worker over a pseudo-terminal mapped as COM3.
class PtyLine : public ::testing::Test, protected GeneratorRig {
 protected:
  // Done while the pseudo-terminal's port layer is still installed.
  ~PtyLine() override { Shut(); }

  testsupport::PtyPair pty;
  testsupport::PortsEnv env{testsupport::mapItem("COM3", pty.slavePath())};
};

struct SeriesCase {
  const char* name;
  int frames;
  const char* divisor;
};

class PtySeries : public PtyLine, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(PtySeries, ArrivesAsExactlyItsFrames) {
  const SeriesCase& c = GetParam();
  window.series = std::to_string(c.frames);
  window.divisor = c.divisor;
  Pattern = 0x0A;  // a newline: raw output must not turn it into two bytes
  const auto frames = static_cast<std::size_t>(c.frames);
  // The far end reads while the series runs, as a line would take it.
  auto received = std::async(std::launch::async, [&] { return pty.readMaster(frames); });
  control->SeriesGenBtnClick();
  ASSERT_TRUE(queue.pumpUntil([] { return GenMode.load() == gmIdle; }));
  EXPECT_EQ(received.get(), Bytes(frames, 0x0A));
  // Nothing follows: a short wait for a byte that must not come.
  EXPECT_TRUE(pty.readMaster(1, std::chrono::milliseconds(200)).empty());
  EXPECT_TRUE(window.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PtySeries,
                         ::testing::Values(SeriesCase{"One", 1, "00001"}, SeriesCase{"Two", 2, "00012"},
                                           SeriesCase{"Longest", 9999, "00001"}),
                         CaseName());

TEST_F(PtyLine, StreamCarriesNewPatternAfterToggle) {
  control->ContGenBtnClick();
  const Bytes before = pty.readMaster(64);
  ASSERT_EQ(before, Bytes(64, 0x55));
  Pattern = 0xF0;
  // The old pattern still queued comes first, then only the new one.
  const Bytes after = pty.readMaster(400);
  ASSERT_EQ(after.size(), 400u);
  const auto change = std::find(after.begin(), after.end(), 0xF0);
  ASSERT_NE(change, after.end());
  EXPECT_TRUE(std::all_of(after.begin(), change, [](std::uint8_t b) { return b == 0x55; }));
  EXPECT_TRUE(std::all_of(change, after.end(), [](std::uint8_t b) { return b == 0xF0; }));
  control->StopGenBtnClick();
  EXPECT_EQ(serial::PortHandle.load(), platform::kNoHandle);
  EXPECT_TRUE(window.errors.empty());
}

}  // namespace
}  // namespace talmir::gentest
