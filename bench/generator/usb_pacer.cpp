#include "bench/generator/usb_pacer.h"

#include <algorithm>
#include <cmath>

namespace talmir::bench {
namespace {

using Seconds = std::chrono::duration<double>;

// A write is a chunk of about this much line time: each costs a wake-up.
constexpr Seconds kChunkTime{0.002};
constexpr int kMaxChunk = 32;
// While probing, the worker looks this often per transfer's line time, so
// that the moment a transfer lands is known to a small part of it...
constexpr int kLooksPerTransfer = 32;
// ...but never more often than this.
constexpr Seconds kShortestLook{0.0002};

Seconds Since(UsbPacer::Clock::time_point from, UsbPacer::Clock::time_point to) { return to - from; }

UsbPacer::Clock::duration Later(double seconds) {
  return std::chrono::duration_cast<UsbPacer::Clock::duration>(Seconds(std::max(seconds, 0.0)));
}

// The frames of one write at `rate` frames a second.
int ChunkFor(double rate) {
  return static_cast<int>(std::clamp<double>(std::round(rate * kChunkTime.count()), 1, kMaxChunk));
}

}  // namespace

UsbPacer::UsbPacer(const Chip& chip, Clock::time_point now, Clock::duration wakeCover)
    : chip_(chip),
      rate_(chip.framesPerSecond),
      rateError_(kRateError * chip.framesPerSecond),
      chunk_(ChunkFor(rate_)),
      depth_(static_cast<int>(std::ceil(rate_ * Seconds(wakeCover).count())) + chunk_ + kDriftAllowance),
      lookedAt_(now),
      nextLook_(now) {}

double UsbPacer::SentBy(Clock::time_point t) const { return last_.sent + rate_ * Since(last_.at, t).count(); }

double UsbPacer::Uncertainty(Clock::time_point t) const {
  return last_.error + rateError_ * Since(last_.at, t).count();
}

int UsbPacer::FramesDue(Clock::time_point now, std::uint32_t outQueue) {
  const int due = probing_ ? Probe(now, outQueue) : Keep(now, outQueue);
  lookedAt_ = now;
  lookedQueue_ = outQueue;
  lookedTaken_ = handed_ - outQueue;
  return due;
}

int UsbPacer::Probe(Clock::time_point now, std::uint32_t outQueue) {
  const std::int64_t taken = handed_ - outQueue;
  // With more than a transfer waiting in the host at the last look, the
  // chip was full: a transfer that has landed since found room the moment it
  // landed, and the chip then held its whole buffer.
  // A look that came late tells the moment too roughly: the pacer waits
  // for the next landing.
  const Seconds half = Since(lookedAt_, now) / 2;
  const double error = rate_ * half.count() + 1;
  if (lookedQueue_ > chip_.transfer && taken > lookedTaken_ && error <= kDriftAllowance / 2.0) {
    Learn(Anchor{lookedAt_ + std::chrono::duration_cast<Clock::duration>(half),
                 static_cast<double>(taken) - chip_.buffer, error});
    probing_ = false;
    return Keep(now, outQueue);
  }
  const double transferTime = chip_.transfer / rate_;
  nextLook_ = now + Later(std::max(transferTime / kLooksPerTransfer, kShortestLook.count()));
  // Keeps a backlog in the host, so that the chip fills and stays full.
  return outQueue > chip_.transfer ? 0 : static_cast<int>(3 * chip_.transfer - outQueue);
}

int UsbPacer::Keep(Clock::time_point now, std::uint32_t outQueue) {
  // Frames in the chip, on the bus and in the host, as the model has it.
  const double queued = static_cast<double>(handed_) - SentBy(now);
  // Past the allowance, or a line the model has run dry (it would have
  // stopped, and the model did not): learn the level afresh.
  if (Uncertainty(now) > kDriftAllowance || queued < 0) {
    probing_ = true;
    return Probe(now, outQueue);
  }
  const int low = depth_ - chunk_;
  const int due = queued > low ? 0 : static_cast<int>(std::ceil(depth_ - queued));
  const double untilLow = (queued + due - low) / rate_;
  const double untilProbe = (kDriftAllowance - Uncertainty(now)) / rateError_;
  nextLook_ = now + Later(std::min(untilLow, untilProbe));
  return due;
}

void UsbPacer::Learn(const Anchor& anchor) {
  if (!anchored_) {
    anchored_ = true;
    first_ = anchor;
  } else if (const double span = Since(first_.at, anchor.at).count(); span > 0) {
    const double error = (first_.error + anchor.error) / span;
    if (error < rateError_) {
      rate_ = (anchor.sent - first_.sent) / span;
      rateError_ = error;
    }
  }
  last_ = anchor;
}

bool UsbPacer::Learning(Clock::time_point now) const {
  return probing_ || static_cast<double>(handed_) - SentBy(now) > depth_;
}

void UsbPacer::Written(int frames) { handed_ += frames; }

void UsbPacer::Purged(std::uint32_t before, std::uint32_t after) {
  if (before > after) handed_ -= before - after;
}

}  // namespace talmir::bench
