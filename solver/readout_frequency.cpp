#include "solver/readout_frequency.h"

#include "line/readout.h"
#include "solver/target_text.h"

namespace talmir::solver {

std::string ReadoutFrequencyText(const Candidate& candidate, std::string_view separator) {
  if (candidate.setting.needsOwnRate()) return FixedText(candidate.readout, 3, separator);
  // The read-out's caption up to its unit: the frequency alone.
  constexpr const char* kCut = "|";
  const std::string text = line::ReadoutText(static_cast<int>(candidate.setting.divisor),
                                                 candidate.shape.pulses, separator, {kCut, ""});
  return text.substr(0, text.find(kCut));
}

std::string LineFrequencyText(const Candidate& candidate, std::string_view separator) {
  if (!candidate.setting.needsOwnRate() && candidate.frequency == candidate.readout)
    return ReadoutFrequencyText(candidate, separator);
  return FixedText(candidate.frequency, 3, separator);
}

}  // namespace talmir::solver
