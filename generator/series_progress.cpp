#include "generator/series_progress.h"

#include <algorithm>

#include "generator/stream_pacer.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"

namespace talmir::generator {
namespace {

// Frames of ten bit cells that a port with `line` finishes in `time`: at
// exactly 115200 / divisor where it was set by divisor.
std::int64_t FramesIn(SeriesProgress::Clock::duration time, const platform::PortSettings& line) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
  if (ns <= 0) return 0;
  const long double baud = line.divisor != 0
                               ? static_cast<long double>(platform::kDivisorBase) / line.divisor
                               : static_cast<long double>(std::max<std::uint32_t>(line.baudRate, 1));
  return static_cast<std::int64_t>(static_cast<long double>(ns) * baud / 1e10L);
}

}  // namespace

void SeriesProgress::BeginSeries(int frames, const platform::PortSettings& line) {
  const Lock lock(mutex_);
  last_ = Reading{gmSeries, true, frames, 0, {}, LineTime(frames, line)};
  line_ = line;
  begun_ = false;
  left_ = false;
  shown_ = 0;
  handed_.store(0);
}

void SeriesProgress::BeginStream() {
  const Lock lock(mutex_);
  last_ = Reading{gmContinuous, true, 0, 0, {}, {}};
  begun_ = true;
  writeBegan_ = Clock::now();
}

std::atomic<std::uint32_t>& SeriesProgress::Handing(Clock::time_point at) {
  const Lock lock(mutex_);
  begun_ = true;
  writeBegan_ = at;
  return handed_;
}

void SeriesProgress::SeriesLeft() {
  const Lock lock(mutex_);
  left_ = true;
}

void SeriesProgress::Stop() {
  const Lock lock(mutex_);
  if (last_.sending) Freeze(Clock::now(), true);
}

void SeriesProgress::End() {
  const Lock lock(mutex_);
  if (last_.sending) Freeze(Clock::now(), false);
}

void SeriesProgress::Freeze(Clock::time_point now, bool askDriver) {
  if (last_.mode == gmSeries) shown_ = SeriesOnLine(now, askDriver);
  last_ = ReadingAt(now);
  last_.sending = false;
}

int SeriesProgress::SeriesOnLine(Clock::time_point now, bool askDriver) const {
  if (left_) shown_ = last_.frames;
  if (left_ || !begun_ || !askDriver) return shown_;
  // Read before the driver's queue: what was handed over then has left the
  // queue by the time the queue is read, or is still in it.
  const std::uint32_t handed = handed_.load();
  std::int64_t bound = handed;
  bound = std::min(bound, FramesIn(now - writeBegan_, line_) - 1);
  platform::PortStatus status;
  if (!platform::ports().status(serial::PortHandle.load(), status)) return shown_;
  if (status.queueReported) bound = std::min<std::int64_t>(bound, handed - std::min(status.outQueue, handed));
  shown_ = std::max(shown_, static_cast<int>(std::clamp<std::int64_t>(bound, 0, last_.frames)));
  return shown_;
}

SeriesProgress::Reading SeriesProgress::ReadingAt(Clock::time_point now) const {
  Reading reading = last_;
  if (!reading.sending) return reading;
  reading.elapsed = begun_ ? now - writeBegan_ : Clock::duration::zero();
  if (reading.mode == gmSeries) {
    reading.onLine = shown_;
    reading.left = LineTime(reading.frames - reading.onLine, line_);
  }
  return reading;
}

SeriesProgress::Reading SeriesProgress::Read() const {
  const Lock lock(mutex_);
  if (!last_.sending) return last_;
  const Clock::time_point now = Clock::now();
  if (last_.mode == gmSeries) SeriesOnLine(now, true);
  return ReadingAt(now);
}

}  // namespace talmir::generator
