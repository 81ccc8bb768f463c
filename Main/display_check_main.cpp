// Asked by tools/run.sh before it builds the window: status 0 when the window
// would find a display; otherwise the program's own advice and status 1.
// The command line's language rule, which chooses as the window's does, is
// the one that builds in the moment this program takes: the window's needs
// the port layer.

#include <cstdio>

#include "Main/display_check.h"
#include "Main/no_display.h"
#include "cli/language.h"

int main(int argc, char* argv[]) {
  if (DisplayCheck(argc, argv).withinReach()) return 0;
  using talmir::cli::Language;
  const Language language = talmir::cli::ChosenLanguage(talmir::cli::LanguageVariables::FromEnvironment());
  std::fputs(NoDisplayAdvice(language == Language::English).c_str(), stderr);
  return 1;
}
