#include "settings/setting_apply.h"

namespace talmir::settings {

void ApplySetting(std::uint8_t pattern, const platform::PortRate& rate, DivisorEditor& divisor,
                  PatternEditor& patternEditor, generator::WorkerControl& worker) {
  // Held across the pattern's store and the rate's purge: the worker writes
  // nothing in between, and resumes with the new pattern at the new rate.
  const generator::WorkerHold held(worker);
  patternEditor.PutPattern(pattern);
  // Puts the rate on an open port even where it is the one in force, so that
  // its purge takes back what was queued of the old pattern.
  divisor.UseRate(rate);
}

}  // namespace talmir::settings
