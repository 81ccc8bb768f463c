#include "line/pulse_count.h"

namespace talmir::line {

int PulseCount(std::uint8_t pattern) {
  // The start bit always falls from the high line before it; after that each
  // data bit 1 followed by a data bit 0 falls once more.
  int count = 1;
  for (int k = 0; k < 7; ++k) {
    const bool high = ((pattern >> k) & 1) != 0;
    const bool nextHigh = ((pattern >> (k + 1)) & 1) != 0;
    if (high && !nextHigh) ++count;
  }
  return count;
}

double PulseFrequency(const platform::MadeRate& made, double baud, int pulseCount) {
  return baud / (9 + platform::stopBitTimes(made, baud)) * pulseCount;
}

}  // namespace talmir::line
