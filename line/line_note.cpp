#include "line/line_note.h"

#include <cmath>

#include "line/pulse_count.h"
#include "platform/own_rate.h"

namespace talmir::line {
namespace {

// What the device makes besides the line's rate: nominal or not, and the
// other kind's line.
void NoteTheKinds(LineNote& note, const platform::MadeRate& made, int pulseCount) {
  note.nominal = made.nominal;
  note.stopBits = platform::stopBitTimes(made, note.baud);
  note.frequency = PulseFrequency(made, note.baud, pulseCount);
  if (made.otherBaud != 0) {
    note.otherBaud = made.otherBaud;
    note.otherFrequency = PulseFrequency(made, made.otherBaud, pulseCount);
  }
}

}  // namespace

LineNote NoteOfLine(const std::string& port, const platform::LineRate& rate, int divisor, int pulseCount) {
  LineNote note;
  if (port.empty() || divisor < 1) return note;
  note.port = port;
  note.device = rate.device;
  const double wanted = static_cast<double>(platform::kDivisorBase) / divisor;
  if (rate.made.kind == platform::MadeRate::Kind::Unknown) {
    note.kind = LineNote::Kind::Unknown;
    return note;
  }
  // A rate the device refuses, or makes too far off: the port refuses it too.
  if (!platform::withinReach(rate.made, wanted)) {
    note.kind = LineNote::Kind::Refused;
    note.marked = true;
    return note;
  }
  note.kind = LineNote::Kind::Made;
  note.exact = rate.exact;
  note.baud = rate.exact ? wanted : rate.made.baud;
  if (rate.exact) note.frequency = note.baud / 10 * pulseCount;
  else NoteTheKinds(note, rate.made, pulseCount);
  note.offPercent = rate.exact ? 0 : (note.baud - wanted) / wanted * 100;
  note.marked = std::fabs(note.offPercent) > kMarkPercent;
  return note;
}

LineNote NoteOfOwnRate(const std::string& port, const std::string& device, const platform::MadeRate& made,
                       std::uint32_t ownRate, int pulseCount) {
  LineNote note;
  if (port.empty() || ownRate == 0) return note;
  note.port = port;
  note.device = device;
  note.ownRate = ownRate;
  if (!platform::ownRateTaken(made, ownRate)) {
    note.kind = LineNote::Kind::Refused;
    note.marked = true;
    return note;
  }
  note.kind = LineNote::Kind::Made;
  note.baud = made.baud;
  NoteTheKinds(note, made, pulseCount);
  note.offPercent = (note.baud - ownRate) / ownRate * 100;
  note.marked = std::fabs(note.offPercent) > kMarkPercent;
  return note;
}

}  // namespace talmir::line
