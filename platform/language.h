#pragma once
// The language the program speaks: the window's texts and the command line's
// units follow it. Russian is the program's own; English is the one
// translation.

#include <string>

namespace talmir::platform {

enum class Language { Russian, English };

// What the choice reads; an unset one is empty. Linux gives the locale
// variables, Windows the user's interface language.
struct LanguageInputs {
  std::string talmirLang{};  // TALMIR_LANG
  std::string language{};    // LANGUAGE: the user's languages in order, ':' between
  std::string lcAll{};       // LC_ALL
  std::string lcMessages{};  // LC_MESSAGES
  std::string lang{};        // LANG
  // Windows: the ISO 639 code of the user's interface language ("ru").
  std::string uiLanguage{};
};

// TALMIR_LANG=en or =ru decides. Otherwise the user's interface language
// where the system gives one: Russian or English, Russian for any other.
// Otherwise the locale of messages (LC_ALL, else LC_MESSAGES, else LANG):
// none, C or POSIX is Russian whatever LANGUAGE says; else the first of
// LANGUAGE's entries and that locale that is Russian or English, Russian
// when none is.
Language LanguageOf(const LanguageInputs& inputs);

// What the choice reads on this system now (linux/, windows/).
LanguageInputs LanguageInputsNow();

// LanguageOf(LanguageInputsNow()).
Language ChosenLanguage();

}  // namespace talmir::platform
