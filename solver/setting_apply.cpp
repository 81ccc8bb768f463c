#include "solver/setting_apply.h"

#include <array>

#include "generator/gen_state.h"
#include "settings/step_text.h"

namespace talmir::solver {

void ApplySetting(const Setting& setting, settings::DivisorWindow& window, settings::PatternEditor& pattern) {
  using Toggle = void (settings::PatternEditor::*)();
  constexpr std::array<Toggle, 8> kToggles = {
      &settings::PatternEditor::Bit0Click, &settings::PatternEditor::Bit1Click, &settings::PatternEditor::Bit2Click,
      &settings::PatternEditor::Bit3Click, &settings::PatternEditor::Bit4Click, &settings::PatternEditor::Bit5Click,
      &settings::PatternEditor::Bit6Click, &settings::PatternEditor::Bit7Click};
  const unsigned differing = static_cast<unsigned>(generator::Pattern.load() ^ setting.pattern);
  for (std::size_t k = 0; k < kToggles.size(); ++k) {
    if ((differing >> k) & 1u) (pattern.*kToggles[k])();
  }
  // The field's five digits, as the spinners write them.
  window.setDivisorText(settings::StepText(static_cast<std::int32_t>(setting.divisor)));
}

}  // namespace talmir::solver
