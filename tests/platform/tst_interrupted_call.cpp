// The signal that cuts a close's drain wait short, on a pseudo-terminal: it
// ends a tty wait of the calling thread, reaches no other thread, and stops
// once the call has returned. A pty's close itself never waits for its
// output (the pty driver has no drain wait; closing_wait belongs to serial
// ports), so here the wait it cuts is that of a blocking write to a full
// pty; the QEMU tier runs the close on a USB adapter's real driver.
#include "platform/linux/interrupted_call.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "tests/support/bounded_call.h"
#include "tests/support/pty_pair.h"

namespace talmir::platform {
namespace {

using namespace std::chrono_literals;
using testsupport::runBounded;

// The slave of `pty`, blocking, with its buffer full: the next write waits.
int fullSlave(const testsupport::PtyPair& pty) {
  const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  // The tty layer moves written bytes on to the master's side in the
  // background, which frees room again for a moment: full is when the
  // slave still refuses a byte after that had time to run.
  const std::vector<char> block(4096, 'x');
  for (int round = 0; round < 100; ++round) {
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    std::this_thread::sleep_for(10ms);
    if (::write(fd, block.data(), 1) < 0 && errno == EAGAIN) break;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

TEST(InterruptedCall, EndsABlockedTtyWriteOfTheCallingThreadAlone) {
  testsupport::PtyPair pty;
  const int fd = fullSlave(pty);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // Another thread waits in a read all along: no signal may end it.
  auto bystander = runBounded("the bystander's read", [&] {
    char byte = 0;
    const ssize_t n = ::read(pipeFds[0], &byte, 1);
    return n == 1 ? 0 : errno;
  });
  auto cut = runBounded("the interrupted write", [&] {
    ssize_t n = 0;
    int error = 0;
    const bool armed = runInterrupted([&] {
      const char byte = 'y';
      n = ::write(fd, &byte, 1);
      error = errno;
    });
    return std::vector<long>{armed ? 1 : 0, static_cast<long>(n), error};
  });
  ASSERT_TRUE(cut.finished());
  const std::vector<long> result = cut.get();
  EXPECT_EQ(result[0], 1);
  EXPECT_EQ(result[1], -1);
  EXPECT_EQ(result[2], EINTR);
  ASSERT_EQ(::write(pipeFds[1], "z", 1), 1);
  ASSERT_TRUE(bystander.finished());
  EXPECT_EQ(bystander.get(), 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ::close(fd);
}

TEST(InterruptedCall, NoSignalArrivesOnceTheCallHasReturned) {
  runInterrupted([] { std::this_thread::sleep_for(5ms); });
  // A stray one would end this wait early with EINTR.
  pollfd none{-1, 0, 0};
  EXPECT_EQ(::poll(&none, 1, 100), 0);
}

TEST(InterruptedCall, CloseWithoutDrainClosesAPtyWithOutputPending) {
  testsupport::PtyPair pty;
  const int fd = fullSlave(pty);
  auto closing = runBounded("the close", [fd] {
    closeWithoutDrain(fd);
    return ::fcntl(fd, F_GETFD) == -1 ? errno : 0;
  });
  ASSERT_TRUE(closing.finished());
  EXPECT_EQ(closing.get(), EBADF);
}

}  // namespace
}  // namespace talmir::platform
