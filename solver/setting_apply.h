#pragma once
// A chosen setting put into the window as the user would put it: each data
// bit that differs toggled through the pattern editor, then the divisor
// written into its field, whose change handler then runs (BaudEditChange),
// or the rate of the chip's own put in force (DivisorEditor::UseOwnRate):
// the read-out, an open port and a running stream follow as for an edit.

#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"
#include "solver/frequency_solver.h"

namespace talmir::solver {

void ApplySetting(const Setting& setting, settings::DivisorEditor& divisor, settings::PatternEditor& pattern);

}  // namespace talmir::solver
