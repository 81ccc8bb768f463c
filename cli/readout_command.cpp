#include <clocale>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/language.h"
#include "settings/divisor_editor.h"

namespace talmir::cli {

int RunReadout(const ReadoutCommand& command, std::ostream& out) {
  std::string separator = ".";
  if (!command.cLocale && std::setlocale(LC_NUMERIC, "") != nullptr) separator = std::localeconv()->decimal_point;
  // The window's English units; the Russian ones are the read-out's own.
  settings::ReadoutUnits units;
  if (ChosenLanguage(LanguageVariables::FromEnvironment()) == Language::English) units = {" Hz / ", " ms"};
  out << settings::ReadoutText(command.divisor, settings::PulseCount(command.pattern), separator, units)
      << std::endl;
  return kExitSent;
}

}  // namespace talmir::cli
