#pragma once
// A chosen setting put into the window as the user would put it: each data
// bit that differs toggled through the pattern editor, then the divisor
// written into its field, whose change handler then runs (BaudEditChange):
// the read-out, an open port and a running stream follow as for an edit.

#include "settings/divisor_window.h"
#include "settings/pattern_editor.h"
#include "solver/frequency_solver.h"

namespace talmir::solver {

// `setting` must be of the standard path (not needsOwnRate()).
void ApplySetting(const Setting& setting, settings::DivisorWindow& window, settings::PatternEditor& pattern);

}  // namespace talmir::solver
