#pragma once
// Pseudo-terminal pairs that stand in for serial ports in tests.
//
// The slave side is the "port": map its path to a port name with PortsEnv and
// let the program open it. The master side is the far end of the line: what
// the program sends arrives there, and the slave's settings (rate, framing,
// output processing) can be read through it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talmir::testsupport {

// The slave's terminal settings as the master sees them.
struct SlaveSettings {
  std::uint32_t outputBaud = 0;   // bits per second
  std::uint32_t inputBaud = 0;
  int dataBits = 0;               // 5..8
  bool parityEnabled = false;     // PARENB
  bool parityOdd = false;         // PARODD
  bool parityStick = false;       // CMSPAR (mark/space)
  bool parityCheck = false;       // INPCK
  bool twoStopBits = false;       // CSTOPB
  bool outputProcessing = false;  // OPOST: newlines etc. would be rewritten
  bool canonical = false;         // ICANON
  bool echo = false;              // ECHO
  bool local = false;             // CLOCAL
  bool receiver = false;          // CREAD
};

class PtyPair {
 public:
  // Opens a new pair. Throws std::runtime_error when the system has none.
  // The pair keeps a descriptor of its own on the slave, so the terminal and
  // its settings live on between the program's opens and closes.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // "/dev/pts/N".
  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // Reads from the master until `count` bytes have come or `deadline` has
  // passed; returns what came (fewer bytes than asked means a timeout).
  std::vector<std::uint8_t> readMaster(
      std::size_t count,
      std::chrono::milliseconds deadline = std::chrono::milliseconds(10000)) const;

  // The slave's output rate, read through the master with TCGETS2.
  std::uint32_t masterBaud() const;
  // All of the slave's settings that tests look at.
  SlaveSettings slaveSettings() const;
  // Sets the slave's rate and framing directly (through the master), as
  // another program would have left them: 8 data bits when `dataBits` is 0.
  void setSlave(std::uint32_t baud, int dataBits, bool parityEven, bool twoStopBits) const;

  // Writes filler bytes into the slave until the line takes no more, so that
  // a further write to the port blocks until the master reads. Returns the
  // number of bytes written; read exactly that many to empty the line again.
  std::size_t fillBuffer() const;

 private:
  int master_ = -1;
  int keeper_ = -1;  // the pair's own descriptor on the slave
  std::string slavePath_;
};

}  // namespace talmir::testsupport
