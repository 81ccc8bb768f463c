#pragma once
// The far end of a line for a program run as a child process: the master of
// a pseudo-terminal pair whose slave this process never opens (a process
// that holds the slave is another program with the port open, which the
// port layer leaves alone). A thread reads the master, as a line would take
// what is sent, whether or not the slave is open: from the start, or, for a
// far end that is slow to read, from startReading() on.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talmir::clitest {

class FarEnd {
 public:
  enum class Reading : bool { Now, Later };
  // Throws std::runtime_error when the system has no pseudo-terminal.
  explicit FarEnd(Reading reading = Reading::Now);
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  // "/dev/pts/N", for TALMIR_PORTS.
  const std::string& slavePath() const { return slavePath_; }
  // The line's terminal settings as the port's side has them (a
  // pseudo-terminal's master reads its slave's).
  termios settings() const;
  // The line's rate, any rate exactly (termios carries only the standard ones).
  std::uint32_t baud() const;
  // Everything received so far.
  std::vector<std::uint8_t> received() const;
  // Everything received once nothing more has come for `quiet`: after the
  // program has ended, what it sent may still be on its way through the
  // pseudo-terminal to this reader, above all on a loaded machine.
  std::vector<std::uint8_t> receivedOnceQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Waits until `count` bytes have come; false when they have not within `limit`.
  bool awaitBytes(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // A far end made with Reading::Later reads from now on.
  void startReading();
  // Closes the master: the line's far end goes away and the port hangs up.
  void hangUp();

 private:
  void Read();

  int master_ = -1;
  std::string slavePath_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::uint8_t> received_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace talmir::clitest
