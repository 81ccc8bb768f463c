#pragma once
// How far the series or the stream now going has got on the line, for a
// progress display. The worker says what it hands to the port; any thread
// reads the progress while the worker sends.
//
// A series is counted never ahead of the line. Its frames on the line are at
// most
//  - what the port has taken of it so far (the port layer's write counts as
//    it goes, so this is known in the middle of the one write),
//  - less what the driver still holds, where the driver counts its queue (a
//    UART, a USB adapter): a line held by flow control keeps that queue
//    where it is, so the count stands still,
//  - and the frames the line can have finished at the port's rate since the
//    write began, less one for the moment between the start of the write and
//    its first byte.
// A pseudo-terminal counts no queue: there the clock and the hand-over
// decide. A frame the driver has passed to the hardware (the 16 bytes of a
// UART's FIFO, a USB adapter's own buffer) counts as on the line, so after a
// held line is let go the count may lead it by what the hardware holds.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "generator/gen_state.h"
#include "platform/port_api.h"

namespace talmir::generator {

class SeriesProgress {
 public:
  using Clock = std::chrono::steady_clock;

  struct Reading {
    // gmSeries or gmContinuous: the run now going, or the last one;
    // gmIdle before the first.
    std::int32_t mode = gmIdle;
    bool sending = false;       // the run goes on; false once it has ended, however
    int frames = 0;             // the series' length; 0 for a stream
    int onLine = 0;             // the series' frames on the line; where it stopped, once over
    Clock::duration elapsed{};  // since the run's first write began; its whole time, once over
    Clock::duration left{};     // the series: the line time its other frames need at the port's rate
  };

  // Any thread. While a series is on its way it asks the driver for its
  // queue (a status call on the open port).
  Reading Read() const;

  // The worker, for the run it serves.
  // A series of `frames` begins on a port with `line`; nothing handed over yet.
  void BeginSeries(int frames, const platform::PortSettings& line);
  // A stream begins: its first write comes now.
  void BeginStream();
  // The series' write begins at `at`; it counts what it hands over into the
  // counter returned.
  std::atomic<std::uint32_t>& Handing(Clock::time_point at);
  // The series' last frame has had its time on the line.
  void SeriesLeft();
  // The worker is done with the run, however it ended. Keeps the reading
  // Stop fixed; else fixes the last count shown, making no port call.
  void End();

  // The main thread, at Stop, before its purge: the count stays where the
  // line is now.
  void Stop();

 private:
  using Lock = std::unique_lock<std::mutex>;
  // The series' frames on the line now, never less than shown before.
  int SeriesOnLine(Clock::time_point now, bool askDriver) const;
  // Fixes the reading at `now` as the run's last.
  void Freeze(Clock::time_point now, bool askDriver);
  Reading ReadingAt(Clock::time_point now) const;

  mutable std::mutex mutex_;
  Reading last_;                   // mode, frames, and once over everything else
  platform::PortSettings line_;
  bool begun_ = false;             // the first write has begun
  Clock::time_point writeBegan_;
  bool left_ = false;              // the series' last frame has left
  mutable int shown_ = 0;          // the highest count read so far
  std::atomic<std::uint32_t> handed_{0};
};

}  // namespace talmir::generator
