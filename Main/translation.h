#pragma once
// The window's language. Its Russian texts are the program's own; the English
// translation is compiled into the program.

#include <QTranslator>

enum class Language { Russian, English };

// TALMIR_LANG when it is "ru" or "en"; otherwise the first of the user's
// languages (LANGUAGE, then LC_ALL, LC_MESSAGES or LANG, as Qt reads them)
// that is Russian or English. Russian for the C and POSIX locales and for a
// user of neither language.
Language ChosenLanguage();

// The translation of `language`, installed in the application while this
// lives. Make it after the application and before the window, which takes
// its texts as it is built. Throws when the program lacks the translation.
// The port layer's reasons follow it while it lives; English afterwards, as
// the command line has them.
class Translation {
 public:
  explicit Translation(Language language);
  ~Translation();
  Translation(const Translation&) = delete;
  Translation& operator=(const Translation&) = delete;

 private:
  QTranslator translator_;  // removes itself from the application when it goes
};
