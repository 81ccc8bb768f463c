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
#include <ostream>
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
  bool xonOutput = false;         // IXON: an XOFF from the far end stops our output
  bool xonInput = false;          // IXOFF: the slave sends XON/XOFF itself
  bool xonAny = false;            // IXANY: any byte restarts stopped output
  bool hardwareFlow = false;      // CRTSCTS
};

// The slave's whole terminal state, to tell whether anything changed.
struct TermiosState {
  std::uint32_t iflag = 0;
  std::uint32_t oflag = 0;
  std::uint32_t cflag = 0;
  std::uint32_t lflag = 0;
  std::uint8_t line = 0;
  std::vector<std::uint8_t> cc;
  std::uint32_t ispeed = 0;
  std::uint32_t ospeed = 0;

  friend bool operator==(const TermiosState&, const TermiosState&) = default;
  friend void PrintTo(const TermiosState& t, std::ostream* out) {
    *out << std::hex << "{iflag 0x" << t.iflag << " oflag 0x" << t.oflag << " cflag 0x" << t.cflag
         << " lflag 0x" << t.lflag << std::dec << " line " << int(t.line) << " cc";
    for (auto c : t.cc) *out << ' ' << int(c);
    *out << " speeds " << t.ispeed << '/' << t.ospeed << '}';
  }
};

// The output rate of the terminal `fd` (a master reads its slave's), as
// the port layer set it through BOTHER: any rate, exactly.
std::uint32_t terminalBaud(int fd);

class PtyPair {
 public:
  // Opens a new pair. Throws std::runtime_error when the system has none.
  // The pair keeps a descriptor of its own on the slave, opened before any
  // port is: setSlave and fillBuffer work through it, and a port's TIOCEXCL
  // refuses later opens to anyone but root. It belongs to the test's own
  // process, which is the port layer's, so the layer does not count it as
  // another program with the port open; a program run as a child process
  // would, so such a program must not be made to open the pair's slave.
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

  // Reads what the slave has received from the master, as readMaster does:
  // the input the port itself never reads.
  std::vector<std::uint8_t> readSlave(
      std::size_t count,
      std::chrono::milliseconds deadline = std::chrono::milliseconds(10000)) const;

  // The slave's output rate, read through the master with TCGETS2.
  std::uint32_t masterBaud() const;
  // All of the slave's settings that tests look at.
  SlaveSettings slaveSettings() const;
  // Sets the slave's rate and framing directly (through the master), as
  // another program would have left them: 8 data bits when `dataBits` is 0.
  void setSlave(std::uint32_t baud, int dataBits, bool parityEven, bool twoStopBits) const;
  // The slave's whole state, read through the master.
  TermiosState termiosState() const;
  // Leaves the slave as a program on a cooked terminal would: echo,
  // canonical input, output processing (ONLCR), XON/XOFF both ways with
  // IXANY, a read timeout (VMIN 0, VTIME 5), `baud`; CRTSCTS when
  // `hardwareFlow`.
  void cookSlave(std::uint32_t baud, bool hardwareFlow) const;
  // Whether the slave refuses further opens (TIOCEXCL).
  bool slaveExclusive() const;
  // Closes the master: the far end goes away and the slave hangs up.
  void hangUp();
  // Lets go of the pair's own descriptor on the slave, so that a program
  // run as a child process may open it; the slave keeps its settings while
  // the master is open. setSlave, cookSlave, slaveExclusive, stopOutput and
  // fillBuffer need that descriptor: call them before.
  void releaseSlave();

  // Stops the slave's output as a terminal's TCOOFF does: nothing written to
  // the port leaves until TCOON, whatever settings the port is given.
  void stopOutput() const;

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
