#pragma once
// A way to pace the continuous stream on a USB serial adapter whose chip is
// known (its rate, rate_model.h, and its own transmit buffer), measured by
// the depth benchmark (usb_depth.cpp) and not used by the worker: on model
// time it holds the stream unbroken, but through the worker on this machine
// late wake-ups ran the shallow buffer dry (see usb_depth.cpp).
//
// The chip's buffer is beyond the reach of a purge, so a new pattern waits
// behind whatever it holds; kept full (the deep stream) that is the whole
// buffer. The pacer keeps it shallow instead: a few milliseconds of frames,
// enough to cover a late wake-up of the worker. The driver's count
// (TIOCOUTQ) sees only the host's queue and the transfer on the bus, never
// the chip's buffer, so the pacer works the chip's level out itself: the
// bytes the chip has taken (written less the driver's count) less the frames
// the line has sent, at the rate the line really runs.
//
// That rate is learnt from the line. Now and then the pacer fills the chip
// (a probe): once the host has a backlog, a transfer lands only as the chip
// gains room for it, so the moment the driver's count drops tells when the
// chip held exactly its buffer's worth. Two such moments tell the rate to
// within the error of their timing over the time between them. The error of
// the level grows with the time since the last probe, and the next probe
// comes before it could eat into the frames kept for a late wake-up; as the
// rate is known better the probes come further apart.
//
// All counts are in frames (one byte each); no call blocks or reads the clock.

#include <chrono>
#include <cstdint>

namespace talmir::bench {

class UsbPacer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Chip {
    double framesPerSecond = 0;  // what the rate model says the line carries
    std::uint32_t buffer = 0;    // the chip's own transmit buffer
    std::uint32_t transfer = 64;  // bytes per bulk transfer
  };

  // How far the worked-out level may be off before the pacer probes again.
  static constexpr int kDriftAllowance = 16;
  // How far the line may be off the rate its model gives before the first
  // two probes tell it better.
  static constexpr double kRateError = 0.035;

  // A stream on `chip` starting at `now`, its buffer's level not known.
  // `wakeCover`: the time the frames kept for a late wake-up of the worker
  // last.
  UsbPacer(const Chip& chip, Clock::time_point now, Clock::duration wakeCover);

  // The frames to write at `now`, given the driver's count `outQueue`.
  int FramesDue(Clock::time_point now, std::uint32_t outQueue);
  // `frames` were written.
  void Written(int frames);
  // The host's queue was discarded: the driver counted `before` just before
  // the purge and `after` just after it.
  void Purged(std::uint32_t before, std::uint32_t after);
  // When to look again.
  Clock::time_point NextLook() const { return nextLook_; }

  // The level the pacer keeps the chip at between probes: the wake-up
  // cover, a chunk, the drift allowance.
  int Depth() const { return depth_; }
  // Filling the chip to learn its level, or the chip still above the depth
  // kept, on its way back down after a probe (a click then meets more).
  bool Learning(Clock::time_point now) const;

 private:
  struct Anchor {
    Clock::time_point at;
    double sent = 0;   // frames the line had sent by then
    double error = 0;  // frames either way
  };

  double SentBy(Clock::time_point t) const;
  double Uncertainty(Clock::time_point t) const;
  int Probe(Clock::time_point now, std::uint32_t outQueue);
  int Keep(Clock::time_point now, std::uint32_t outQueue);
  void Learn(const Anchor& anchor);

  Chip chip_;
  double rate_;
  double rateError_;  // frames per second either way
  int chunk_;
  int depth_;
  std::int64_t handed_ = 0;  // written, less what purges discarded
  bool probing_ = true;
  bool anchored_ = false;
  Anchor first_;
  Anchor last_;
  // The previous look, for the moment a transfer lands.
  Clock::time_point lookedAt_;
  std::uint32_t lookedQueue_ = 0;
  std::int64_t lookedTaken_ = 0;
  Clock::time_point nextLook_;
};

}  // namespace talmir::bench
