#pragma once
// A chosen setting, a pattern and a rate, put in force in one step: the
// worker is held once for both, so a running stream goes from the old wave
// straight to the new, with no frame of a pattern between the two. The
// window shows it as the editors would (cells, field or own rate, read-out,
// note), and a port that refuses the rate gets the "Bad baud rate" box, then
// Stop, as an edit of the divisor does.

#include <cstdint>

#include "generator/worker_control.h"
#include "platform/port_rate.h"
#include "settings/divisor_editor.h"
#include "settings/pattern_editor.h"

namespace talmir::settings {

void ApplySetting(std::uint8_t pattern, const platform::PortRate& rate, DivisorEditor& divisor,
                  PatternEditor& patternEditor, generator::WorkerControl& worker);

}  // namespace talmir::settings
