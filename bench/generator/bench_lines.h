#pragma once
// The lines the benchmark streams onto, each behind the port name COM3 and
// each keeping a record of the frames that started on it:
// - a pseudo-terminal whose far end is read like a serial line (LineSimulator);
// - the simulated 16550A UART and the simulated USB adapter (SimUart).
// Making one installs its port layer; it stays installed while it lives.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talmir::bench {

using Clock = std::chrono::steady_clock;

struct LineFrame {
  Clock::time_point start;
  std::uint8_t byte;
};

struct LineRecord {
  std::vector<LineFrame> frames;
  // When the line fell idle between two frames, one entry per idle stretch.
  std::vector<Clock::time_point> idle;
};

class BenchLine {
 public:
  enum class Kind { Pty, Uart16550, Usb };

  virtual ~BenchLine() = default;
  // The line runs at the rate set times `factor` (a crystal or an adapter off
  // its nominal rate).
  virtual void SetFactor(double factor) = 0;
  // Everything since the last Take.
  virtual LineRecord Take() = 0;
  // Returns once the line has gone quiet (the tail after a Stop has left).
  virtual void AwaitQuiet() = 0;
  // CPU time spent simulating the line on a thread of its own, so far: not
  // the program's.
  virtual std::chrono::nanoseconds OwnCpu() const = 0;

  static std::unique_ptr<BenchLine> Make(Kind kind);
  static const char* Name(Kind kind);
};

}  // namespace talmir::bench
