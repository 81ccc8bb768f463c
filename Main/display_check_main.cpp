// Asked by tools/run.sh before it builds the window: status 0 when the window
// would find a display; otherwise the program's own advice and status 1.
// The program's language rule is compiled in on its own, so that this
// program builds in a moment: the rest of the port layer is not needed.

#include <cstdio>

#include "Main/display_check.h"
#include "Main/no_display.h"
#include "platform/language.h"

int main(int argc, char* argv[]) {
  if (DisplayCheck(argc, argv).withinReach()) return 0;
  using talmir::platform::Language;
  std::fputs(NoDisplayAdvice(talmir::platform::ChosenLanguage() == Language::English).c_str(), stderr);
  return 1;
}
