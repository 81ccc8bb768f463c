#pragma once
// The solver's answers as the command line prints them, with '.' as the
// decimal separator whatever the locale.

#include <string>

#include "solver/frequency_solver.h"

namespace talmir::cli {

// "38000 Hz, duty 50 %, within 1 %".
std::string TargetText(const solver::Target& target);
// "divisor 23 (5008.696 baud)", or "75949 baud (own)" for a rate of the chip's own.
std::string SettingText(const solver::Setting& setting);
// "divisor 23 (5008.696 baud), pattern 0x8C: 1001.739 Hz, +1739.1 ppm, clean, 5 bits, duty 60 %".
std::string CandidateText(const solver::Candidate& candidate);
// The candidates as a table with a heading line, one line each.
std::string CandidateTable(const solver::Solution& solution);

}  // namespace talmir::cli
