#pragma once
// The options that ask for a frequency (--freq, --duty, --tolerance), which
// solve and send share, read into the solver's target.

#include <string>

#include "solver/frequency_solver.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace talmir::cli {

struct TargetTexts {
  std::string frequency, duty, tolerance;

  // Adds the three to `command`; --duty and --tolerance need --freq.
  // Returns --freq.
  CLI::Option* Add(CLI::App& command, bool required);
  // The target of texts the options' checks have passed.
  solver::Target Target() const;
};

// "--chip takes 16550, ft8u100ax, ...", for a command's footer.
std::string ChipHelp();

}  // namespace talmir::cli
