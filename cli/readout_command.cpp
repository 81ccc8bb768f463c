#include <clocale>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "platform/language.h"
#include "settings/divisor_editor.h"

namespace talmir::cli {

int RunReadout(const ReadoutCommand& command, std::ostream& out) {
  std::string separator = ".";
  if (!command.cLocale && std::setlocale(LC_NUMERIC, "") != nullptr) separator = std::localeconv()->decimal_point;
  const settings::ReadoutUnits units = settings::ReadoutUnitsIn(platform::ChosenLanguage());
  out << settings::ReadoutText(command.divisor, settings::PulseCount(command.pattern), separator, units)
      << std::endl;
  return kExitSent;
}

}  // namespace talmir::cli
