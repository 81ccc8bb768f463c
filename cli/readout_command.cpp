#include <clocale>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "platform/language.h"
#include "line/pulse_count.h"
#include "line/readout.h"

namespace talmir::cli {

int RunReadout(const ReadoutCommand& command, std::ostream& out) {
  std::string separator = ".";
  if (!command.cLocale && std::setlocale(LC_NUMERIC, "") != nullptr) separator = std::localeconv()->decimal_point;
  const line::ReadoutUnits units = line::ReadoutUnitsIn(platform::ChosenLanguage());
  out << line::ReadoutText(command.divisor, line::PulseCount(command.pattern), separator, units)
      << std::endl;
  return kExitSent;
}

}  // namespace talmir::cli
