#pragma once
// The read-out's frequency text for a setting of the standard path, so that
// what the solver shows is what the read-out will show once it is applied.

#include <string>
#include <string_view>

#include "solver/frequency_solver.h"

namespace talmir::solver {

// The frequency the read-out shows for the candidate's divisor and pattern,
// "1001.739" (its own rounding, halves up); for a rate of the chip's own,
// which the read-out does not show, its nominal frequency to three decimals.
std::string ReadoutFrequencyText(const Candidate& candidate, std::string_view separator = ".");

// The line's frequency to three decimals: the read-out's text where the
// line carries exactly what the read-out says (or the device does not tell).
std::string LineFrequencyText(const Candidate& candidate, std::string_view separator = ".");

}  // namespace talmir::solver
