#include "generator/stream_pacer.h"

#include <algorithm>
#include <cmath>

namespace talmir::generator {
namespace {

constexpr std::int64_t kBitsPerFrame = 10;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerFrameAtOneBaud = kBitsPerFrame * kNanosPerSecond;
constexpr std::int64_t kRebaseFrames = 1'000'000;

}  // namespace

StreamPacer::StreamPacer(std::uint32_t baud, Clock::time_point now)
    : baud_(std::max<std::uint32_t>(baud, 1)), chunk_(1), busySince_(now) {
  const auto chunkNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(kChunkTime).count();
  const std::int64_t framesInChunkTime = chunkNanos * baud_ / (kBitsPerFrame * kNanosPerSecond);
  chunk_ = static_cast<int>(std::clamp<std::int64_t>(framesInChunkTime, 1, kMaxChunk));
}

std::chrono::steady_clock::duration LineTime(std::int64_t frames, std::uint32_t baud) {
  const std::int64_t rate = std::max<std::uint32_t>(baud, 1);
  // Rounded up, so that at the time given the frames have surely gone.
  const std::int64_t nanos = (frames * kNanosPerFrameAtOneBaud + rate - 1) / rate;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(nanos));
}

std::chrono::steady_clock::duration LineTime(std::int64_t frames, const platform::PortSettings& settings) {
  if (settings.divisor == 0) return LineTime(frames, settings.baudRate);
  // frames x 10 x divisor / 115200 seconds, rounded up; a long double holds
  // the product exactly enough where 64-bit integers could overflow.
  const long double nanos = static_cast<long double>(frames) * kNanosPerFrameAtOneBaud * settings.divisor /
                            static_cast<long double>(platform::kDivisorBase);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(nanos))));
}

int StreamPacer::Queued(Clock::time_point now) const {
  if (now <= busySince_) return static_cast<int>(busyFrames_);
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - busySince_).count();
  // Frames whose last bit has left; one still on the line counts as queued.
  const std::int64_t sent = elapsed * baud_ / kNanosPerFrameAtOneBaud;
  return static_cast<int>(std::max<std::int64_t>(busyFrames_ - sent, 0));
}

int StreamPacer::FramesDue(Clock::time_point now) const {
  const int queued = Queued(now);
  return queued > chunk_ ? 0 : 2 * chunk_ - queued;
}

void StreamPacer::Written(int frames, Clock::time_point now) {
  if (Queued(now) == 0) {
    // The line had run dry: a new busy stretch starts with this write.
    busySince_ = now;
    busyFrames_ = 0;
  } else if (busyFrames_ >= kRebaseFrames) {
    // Move the start of a long stretch on by whole multiples of the rate in
    // frames (ten seconds each, exactly), so that the products stay small.
    const std::int64_t tenSeconds = (busyFrames_ - kRebaseFrames / 2) / baud_;
    busySince_ += std::chrono::seconds(kBitsPerFrame * tenSeconds);
    busyFrames_ -= tenSeconds * baud_;
  }
  busyFrames_ += frames;
}

StreamPacer::Clock::time_point StreamPacer::NextDue() const {
  return busySince_ + LineTime(busyFrames_ - chunk_, baud_);
}

}  // namespace talmir::generator
