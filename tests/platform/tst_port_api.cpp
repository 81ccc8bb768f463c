// The layer in use: the POSIX one, made on first use from TALMIR_PORTS as it
// is then, unless a test installed another. One test per program, as the
// default layer is made once per process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/linux/posix_ports.h"
#include "tests/support/fake_ports.h"
#include "tests/support/pty_pair.h"

using namespace talmir::platform;
using talmir::testsupport::FakePorts;

TEST(PortApi, DefaultLayerReadsTheMapAtFirstUseAndComesBackAfterAnInstall) {
  talmir::testsupport::PtyPair pty;
  ::setenv("TALMIR_PORTS", ("COM2=" + pty.slavePath()).c_str(), 1);
  PortApi& posix = ports();
  ASSERT_NE(dynamic_cast<PosixPorts*>(&posix), nullptr);
  // Changing the variable later changes nothing: the map was read once.
  ::setenv("TALMIR_PORTS", "", 1);
  EXPECT_EQ(posix.describe("COM2"), pty.slavePath());
  const Handle h = posix.open("COM2");
  ASSERT_NE(h, kNoHandle);

  FakePorts fake;
  fake.addPort("COM2");
  installPorts(&fake);
  EXPECT_EQ(&ports(), &fake);
  installPorts(nullptr);
  EXPECT_EQ(&ports(), &posix);
  EXPECT_TRUE(ports().close(h));
}
