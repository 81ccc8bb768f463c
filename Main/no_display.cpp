#include "Main/no_display.h"

// Not in the window's translation: tools/run.sh gives the same lines before
// the toolkit's part of the program is built.
std::string NoDisplayAdvice(bool english) {
  if (english) {
    return "talmir: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset or unreachable).\n"
           "Start it in a desktop session (or over ssh -X), or use talmir-cli for scripts and remote benches.\n";
  }
  return "talmir: нет дисплея, на котором открыть окно (DISPLAY и WAYLAND_DISPLAY не заданы или недоступны).\n"
         "Запустите программу в сеансе рабочего стола (или через ssh -X) либо воспользуйтесь talmir-cli "
         "для скриптов и удалённых стендов.\n";
}
