#include "generator/stream_pacer.h"

#include <algorithm>

namespace talmir::generator {
namespace {

constexpr std::int64_t kBitsPerFrame = 10;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

StreamPacer::StreamPacer(std::uint32_t baud, Clock::time_point now)
    : baud_(std::max<std::uint32_t>(baud, 1)), chunk_(1), busySince_(now) {
  const auto chunkNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(kChunkTime).count();
  const std::int64_t framesInChunkTime = chunkNanos * baud_ / (kBitsPerFrame * kNanosPerSecond);
  chunk_ = static_cast<int>(std::clamp<std::int64_t>(framesInChunkTime, 1, kMaxChunk));
}

StreamPacer::Clock::duration StreamPacer::FramesTime(std::int64_t frames) const {
  // Exact in nanoseconds over the whole busy stretch, so no rounding piles up.
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(frames * kBitsPerFrame * kNanosPerSecond / baud_));
}

int StreamPacer::Queued(Clock::time_point now) const {
  const Clock::time_point idleAt = busySince_ + FramesTime(busyFrames_);
  if (now >= idleAt) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(idleAt - now).count();
  const std::int64_t frameNanos = kBitsPerFrame * kNanosPerSecond / baud_;
  // A frame partly on the line still counts as queued.
  return static_cast<int>((left + frameNanos - 1) / std::max<std::int64_t>(frameNanos, 1));
}

int StreamPacer::FramesDue(Clock::time_point now) const {
  const int queued = Queued(now);
  return queued > chunk_ ? 0 : 2 * chunk_ - queued;
}

void StreamPacer::Written(int frames, Clock::time_point now) {
  if (now >= busySince_ + FramesTime(busyFrames_)) {
    // The line had run dry: a new busy stretch starts with this write.
    busySince_ = now;
    busyFrames_ = 0;
  }
  busyFrames_ += frames;
}

void StreamPacer::QueueReport(std::uint32_t outQueue, Clock::time_point now) {
  if (static_cast<std::int64_t>(outQueue) <= Queued(now)) return;
  // The line is behind the model: what the driver still holds goes out from now.
  busySince_ = now;
  busyFrames_ = outQueue;
}

StreamPacer::Clock::time_point StreamPacer::NextDue() const {
  return busySince_ + FramesTime(busyFrames_ - chunk_);
}

}  // namespace talmir::generator
