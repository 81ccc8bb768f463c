#include "tests/support/sim_line.h"

#include <algorithm>
#include <cmath>

namespace talmir::testsupport {
namespace {

using Nanos = std::chrono::duration<double, std::nano>;

SimClock::duration frames(std::uint64_t count, double frameNs) {
  return std::chrono::round<SimClock::duration>(Nanos(static_cast<double>(count) * frameNs));
}

}  // namespace

Profile Profile::uart16550() {
  Profile p;
  p.description = "simulated 16550A UART";
  return p;
}

Profile Profile::usbAdapter(std::uint32_t deviceBuffer, SimClock::duration latency) {
  Profile p;
  p.kind = Kind::UsbAdapter;
  p.queueSize = 4096;
  p.hardwareSize = deviceBuffer;
  p.batch = 64;
  p.latency = latency;
  p.description = "simulated USB serial adapter";
  return p;
}

bool Profile::workable() const {
  return queueSize > 0 && hardwareSize > 0 && batch > 0 && batch <= hardwareSize &&
         wakeBelow > 0 && latency >= SimClock::duration::zero() && rateFactor > 0 &&
         std::isfinite(rateFactor);
}

SimLine::SimLine(const Profile& profile, SimTime now, Nanos frameTime) : profile_(profile) {
  state_.now = now;
  state_.frameNs = frameTime.count();
}

void SimLine::State::startFrame(std::uint8_t byte, Record* record) {
  if (framesEver > 0 && frameEnd == now) {
    ++runFrames;
  } else {
    if (record != nullptr && framesEver > 0) record->idle.push_back({frameEnd, now});
    runStart = now;
    runFrames = 1;
  }
  // From the run's start, not the last frame's end, so rounding never adds up.
  frameEnd = runStart + frames(runFrames, frameNs);
  busy = true;
  ++framesEver;
  if (record != nullptr) record->frames.push_back({now, byte});
}

void SimLine::State::settle(const Profile& p, Record* record) {
  const bool usb = p.kind == Profile::Kind::UsbAdapter;
  for (bool changed = true; changed;) {
    changed = false;
    if (!busy && !hardware.empty() && !(usb && held)) {
      startFrame(hardware.front(), record);
      hardware.pop_front();
      changed = true;
    }
    if (!usb) {
      // THRE: the FIFO has emptied. The driver sends a waiting putChar byte
      // alone, as the 8250 driver sends x_char, and the buffer at the next.
      if (hardware.empty() && !held && (pendingChar || !queue.empty())) {
        if (pendingChar) {
          hardware.push_back(*pendingChar);
          pendingChar.reset();
        } else {
          const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(p.batch, queue.size()));
          hardware.insert(hardware.end(), queue.begin(), queue.begin() + n);
          queue.erase(queue.begin(), queue.begin() + n);
        }
        changed = true;
      }
      continue;
    }
    if (flight.empty() && (pendingChar || !queue.empty())) {
      if (pendingChar) {
        flight.push_back(*pendingChar);
        pendingChar.reset();
      }
      const auto n = static_cast<std::ptrdiff_t>(
          std::min<std::size_t>(p.batch - flight.size(), queue.size()));
      flight.insert(flight.end(), queue.begin(), queue.begin() + n);
      queue.erase(queue.begin(), queue.begin() + n);
      flightLands = now + p.latency;
      changed = true;
    }
    if (!flight.empty() && flightLands <= now && hardware.size() + flight.size() <= p.hardwareSize) {
      hardware.insert(hardware.end(), flight.begin(), flight.end());
      flight.clear();
      changed = true;
    }
  }
}

SimTime SimLine::State::nextEvent() const {
  SimTime next = SimTime::max();
  if (busy) next = frameEnd;
  // A transfer that waits for room has no moment of its own: room comes
  // with a frame's start.
  if (!flight.empty() && flightLands > now) next = std::min(next, flightLands);
  return next;
}

void SimLine::State::runTo(const Profile& p, SimTime t, Record* record) {
  for (SimTime next = nextEvent(); next <= t; next = nextEvent()) {
    now = next;
    if (busy && frameEnd <= now) busy = false;
    settle(p, record);
  }
  now = std::max(now, t);
}

bool SimLine::State::txEmpty(const Profile& p) const {
  if (!queue.empty() || pendingChar) return false;
  if (p.kind == Profile::Kind::UsbAdapter) return flight.empty();
  return hardware.empty() && !busy;
}

std::uint32_t SimLine::State::outQueue() const {
  return static_cast<std::uint32_t>(queue.size() + flight.size());
}

template <class Holds>
SimTime SimLine::firstMoment(Holds holds) const {
  // Plays a copy forward without a record: the moment something becomes
  // true can only be one at which the model changes.
  State s = state_;
  if (holds(s)) return s.now;
  for (SimTime next = s.nextEvent(); next != SimTime::max(); next = s.nextEvent()) {
    s.runTo(profile_, next, nullptr);
    if (holds(s)) return next;
  }
  return SimTime::max();
}

void SimLine::advance(SimTime now) { state_.runTo(profile_, now, &record_); }

std::uint32_t SimLine::accept(SimTime now, const std::uint8_t* data, std::uint32_t count) {
  advance(now);
  std::uint32_t taken = 0;
  while (taken < count) {
    const std::uint32_t n = std::min(room(), count - taken);
    if (n == 0) break;
    state_.queue.insert(state_.queue.end(), data + taken, data + taken + n);
    taken += n;
    state_.settle(profile_, &record_);
  }
  return taken;
}

bool SimLine::putChar(SimTime now, std::uint8_t byte) {
  advance(now);
  if (state_.pendingChar) return false;
  state_.pendingChar = byte;
  state_.settle(profile_, &record_);
  return true;
}

void SimLine::clear(SimTime now) {
  advance(now);
  state_.queue.clear();
  state_.pendingChar.reset();
}

void SimLine::hold(SimTime now, bool held) {
  advance(now);
  state_.held = held;
  state_.settle(profile_, &record_);
}

void SimLine::drop(SimTime now) {
  advance(now);
  state_.queue.clear();
  state_.pendingChar.reset();
  state_.flight.clear();
  state_.hardware.clear();
}

void SimLine::setFrameTime(SimTime now, Nanos frameTime) {
  advance(now);
  state_.frameNs = frameTime.count();
  // A new run from the end of the last frame: the next frame, back to back
  // or not, is timed at the new rate from there.
  state_.runStart = state_.frameEnd;
  state_.runFrames = 0;
}

std::uint32_t SimLine::outQueue() const { return state_.outQueue(); }

std::uint32_t SimLine::room() const {
  return profile_.queueSize - static_cast<std::uint32_t>(state_.queue.size());
}

bool SimLine::charWaiting() const { return state_.pendingChar.has_value(); }

bool SimLine::txEmpty() const { return state_.txEmpty(profile_); }

SimTime SimLine::writableAt(std::uint32_t wakeBelow) const {
  const std::uint32_t size = profile_.queueSize;
  return firstMoment([wakeBelow, size](const State& s) {
    return s.outQueue() < wakeBelow && s.queue.size() < size;
  });
}

SimTime SimLine::txEmptyAt() const {
  return firstMoment([this](const State& s) { return s.txEmpty(profile_); });
}

SimTime SimLine::idleAt() const {
  if (!state_.busy) return state_.framesEver > 0 ? state_.frameEnd : SimTime{};
  return firstMoment([](const State& s) { return !s.busy; });
}

Record SimLine::take(SimTime now) {
  advance(now);
  Record out = std::move(record_);
  record_ = Record{};
  if (!state_.busy && state_.framesEver > 0) out.idleSince = state_.frameEnd;
  return out;
}

}  // namespace talmir::testsupport
