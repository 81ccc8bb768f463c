#pragma once
// A serial transmitter as a model of time: the driver's buffer, the hardware
// queue behind it, the shift register, and every frame it puts on the line.
//
// Nothing runs by itself. Each call names the moment it happens at, and the
// model first works out everything that happened on the line up to then
// (which frames started when, what the driver moved where), so it costs no
// CPU between calls and adds no timing error of its own. The k-th frame of an
// unbroken run starts k frame times after the run's first, rounded to the
// clock's tick once, so long runs do not drift. Model time never goes back:
// a call at an earlier moment than the last counts as made at the last.
// Not thread-safe; SimUart guards it.
//
// Two shapes (Profile::Kind):
// - Uart16550, the 8250 driver on a 16550A: a circular buffer of 4096 bytes
//   that holds at most 4095 (one slot stays free to tell full from empty),
//   then a 16-byte FIFO and the shift register. The driver moves bytes into
//   the FIFO only when it has emptied, up to 16 at once: the THRE interrupt
//   comes as the shift register takes the FIFO's last byte, and a write to an
//   idle transmitter loads at once (the shift register starts the first
//   frame at the write's moment). outQueue is the buffer's fill (TIOCOUTQ).
// - UsbAdapter, a usb-serial adapter: the host's write fifo (4096 bytes),
//   bulk transfers of up to 64 bytes, one at a time, and the device's own
//   buffer (256 bytes on an FT232R-class chip) in front of its shift
//   register. The next transfer leaves the host as the last one lands; it
//   lands `latency` after leaving, or later, once the device has room for
//   it. outQueue is the host fifo plus the transfer on the bus, as the
//   driver counts them.
//
// Memory: the record keeps 16 bytes per frame until take(), so a run of 10^6
// frames between two takes holds 16 MB.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace talmir::testsupport {

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

struct Profile {
  enum class Kind : std::uint8_t { Uart16550, UsbAdapter };

  Kind kind = Kind::Uart16550;
  std::uint32_t queueSize = 4095;    // bytes the driver's buffer holds at most
  std::uint32_t hardwareSize = 16;   // the FIFO, or the device's buffer
  std::uint32_t batch = 16;          // bytes per FIFO load, or per USB transfer
  SimClock::duration latency{};      // USB: from a transfer leaving to the device taking it
  // A blocked write goes on once the driver counts fewer bytes than this
  // (the tty layer's wake-up mark, WAKEUP_CHARS).
  std::uint32_t wakeBelow = 256;
  double rateFactor = 1.0;           // the line runs at the set rate times this
  std::string description;           // what describe() returns

  static Profile uart16550();
  static Profile usbAdapter(std::uint32_t deviceBuffer = 256, SimClock::duration latency = {});
  // False for numbers the model cannot run: an empty stage, a batch larger
  // than the hardware queue, a wake-up mark of 0, a rate factor not above 0.
  bool workable() const;
};

struct Frame {
  SimTime start;
  std::uint8_t byte;
};
// The line idle from the end of one frame to the start of the next.
struct Idle {
  SimTime from;
  SimTime to;
};
struct Record {
  std::vector<Frame> frames;  // every frame started since the last take, in order
  std::vector<Idle> idle;     // stretches between frames that ended since the last take
  // Set when the line is idle at the take: since the end of its last frame.
  // That stretch shows in `idle` once a frame ends it.
  std::optional<SimTime> idleSince;
};

class SimLine {
 public:
  // An idle line at `now`, one frame lasting `frameTime`.
  SimLine(const Profile& profile, SimTime now, std::chrono::duration<double, std::nano> frameTime);

  // Works the model out up to `now`.
  void advance(SimTime now);
  // Hands the driver what fits of `data` now, as often as room frees within
  // the moment (a load into an idle FIFO makes room at once). Returns the
  // count taken.
  std::uint32_t accept(SimTime now, const std::uint8_t* data, std::uint32_t count);
  // Queues one byte ahead of the buffer; the driver sends it at its next
  // load. False, changing nothing, while an earlier one waits.
  bool putChar(SimTime now, std::uint8_t byte);
  // Discards the driver's buffer and a waiting putChar byte. What the
  // hardware holds (FIFO and shift register; the transfer on the bus, the
  // device's buffer) still goes out.
  void clear(SimTime now);
  // CTS dropped (true) or back. A 16550A has no automatic flow control: the
  // driver moves nothing more into the FIFO, the FIFO still drains. A USB
  // adapter handshakes in the chip: it starts no further frame, transfers
  // land until its buffer is full.
  void hold(SimTime now, bool held);
  // The device is gone: everything not on the line yet is lost; the frame
  // on the line ends as it would.
  void drop(SimTime now);
  // Frames that start from now on last `frameTime`; one on the line keeps
  // its end.
  void setFrameTime(SimTime now, std::chrono::duration<double, std::nano> frameTime);

  // The state at the moment the model has reached (call advance first).
  std::uint32_t outQueue() const;  // what the driver counts (TIOCOUTQ)
  std::uint32_t room() const;      // what a write could hand over now
  bool charWaiting() const;        // a putChar byte has not left the driver
  // Uart16550: buffer, FIFO and shift register empty (TIOCSERGETLSR TEMT).
  // UsbAdapter: the driver holds nothing (TIOCOUTQ 0) and no putChar byte
  // waits; frames still in the device may be to come, since that is all a
  // usb-serial driver can tell.
  bool txEmpty() const;

  // The first moment from the model's, given no further calls, at which a
  // write can go on (fewer than `wakeBelow` bytes counted, room for one),
  // at which txEmpty holds, or SimTime::max() when that never comes (a held
  // line).
  SimTime writableAt(std::uint32_t wakeBelow) const;
  SimTime txEmptyAt() const;
  // When the line goes idle given no further calls; when it went idle if it
  // is idle now; the epoch before its first frame.
  SimTime idleAt() const;

  // Works the model out up to `now` and hands over the record since the last take.
  Record take(SimTime now);

 private:
  struct State {
    SimTime now{};
    double frameNs = 0;
    bool held = false;
    std::deque<std::uint8_t> queue;        // the driver's buffer
    std::optional<std::uint8_t> pendingChar;
    std::vector<std::uint8_t> flight;      // USB: the transfer on the bus
    SimTime flightLands{};                 // USB: its earliest landing
    std::deque<std::uint8_t> hardware;     // the FIFO, or the device's buffer
    bool busy = false;                     // a frame is on the line
    std::uint64_t framesEver = 0;
    SimTime frameEnd{};                    // end of the last frame started
    SimTime runStart{};                    // first frame of the unbroken run
    std::uint64_t runFrames = 0;           // frames of the run started so far

    void runTo(const Profile& p, SimTime t, Record* record);
    // Applies what happens within the moment `now`, until nothing more does.
    void settle(const Profile& p, Record* record);
    void startFrame(std::uint8_t byte, Record* record);
    SimTime nextEvent() const;
    bool txEmpty(const Profile& p) const;
    std::uint32_t outQueue() const;
  };
  template <class Holds>
  SimTime firstMoment(Holds holds) const;

  Profile profile_;
  State state_;
  Record record_;
};

}  // namespace talmir::testsupport
