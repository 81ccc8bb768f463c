#pragma once
// The window's language. Its Russian texts are the program's own; the English
// translation is compiled into the program.

#include <QTranslator>

#include "platform/language.h"

// The program's language, as the window and the command line choose it.
using talmir::platform::ChosenLanguage;
using talmir::platform::Language;

// The translation of `language`, installed in the application while this
// lives. Make it after the application and before the window, which takes
// its texts as it is built. Throws when the program lacks the translation.
// The port layer's reasons and the read-out's units follow it while it
// lives; English reasons and Russian units afterwards, as the command line
// has them by default.
class Translation {
 public:
  explicit Translation(Language language);
  ~Translation();
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

 private:
  QTranslator translator_;  // removes itself from the application when it goes
};

// The language of the Translation that lives now; Russian while none does.
Language WindowLanguage();
