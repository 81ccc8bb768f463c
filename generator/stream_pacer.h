#pragma once
// When the continuous stream writes, and how much, on a port whose driver
// does not count its output queue (a pseudo-terminal).
//
// A completed write leaves its bytes beyond the reach of a purge, so the
// stream is kept unbroken by writing ahead of the line, and kept quick to
// follow a new pattern or a Stop by writing only a little ahead. The pacer
// models the line from the rate: the frames written go out one per ten bit
// times, back to back.
//
// Writes come in chunks of up to kMaxChunk frames (fewer at low rates, so
// that a chunk takes about kChunkTime at most); the queue is topped up to
// two chunks whenever it has drained to one.

#include <chrono>
#include <cstdint>

#include "platform/port_api.h"

namespace talmir::generator {

// Stop purges the output and the close discards it: a series hands over,
// and a port that a single frame left open is closed, only once the frames
// have had their time on the line, as the rate gives it, and this much more,
// for a driver that reports an empty transmitter early (a pseudo-terminal
// passes bytes to its far end from a kernel worker, and a USB adapter still
// holds what its own buffer took).
inline constexpr std::chrono::milliseconds kSettle{5};

// The time `frames` frames take on the line at `baud` (0 counts as 1),
// rounded up to the nanosecond.
std::chrono::steady_clock::duration LineTime(std::int64_t frames, std::uint32_t baud);
// The same on a port with `settings`: exactly 115200 / divisor where it was
// set by divisor, else its baudRate.
std::chrono::steady_clock::duration LineTime(std::int64_t frames, const platform::PortSettings& settings);

class StreamPacer {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMaxChunk = 8;
  static constexpr std::chrono::milliseconds kChunkTime{10};

  // A stream at `baud` bits per second (0 counts as 1) on an empty line.
  StreamPacer(std::uint32_t baud, Clock::time_point now);

  int ChunkFrames() const { return chunk_; }
  // The frames to write at `now`: 0 while more than one chunk is queued,
  // else what tops the queue up to two chunks.
  int FramesDue(Clock::time_point now) const;
  // `frames` were written at `now`.
  void Written(int frames, Clock::time_point now);
  // When the queue will have drained to one chunk.
  Clock::time_point NextDue() const;
  // Frames written but not yet on the line at `now`, by the model.
  int Queued(Clock::time_point now) const;

 private:
  std::uint32_t baud_;
  int chunk_;
  // The line has been busy since busySince_ with busyFrames_ frames back to
  // back; it falls idle after the last of them.
  Clock::time_point busySince_;
  std::int64_t busyFrames_ = 0;
};

}  // namespace talmir::generator
