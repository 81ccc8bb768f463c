#pragma once
// The language the window would speak, chosen as it chooses it but without
// the toolkit, so that the command line's texts match the window's.

#include <string>

namespace talmir::cli {

enum class Language { Russian, English };

// The variables the choice reads; an unset one is empty.
struct LanguageVariables {
  std::string talmirLang;  // TALMIR_LANG
  std::string language;    // LANGUAGE: the user's languages in order, ':' between
  std::string lcAll;       // LC_ALL
  std::string lcMessages;  // LC_MESSAGES
  std::string lang;        // LANG

  static LanguageVariables FromEnvironment();
};

// TALMIR_LANG=en or =ru decides. Otherwise the locale of messages (LC_ALL,
// else LC_MESSAGES, else LANG): none, C or POSIX is Russian, the program's
// own language, whatever LANGUAGE says. Else the first of LANGUAGE's
// entries and that locale that is Russian or English; Russian when none is.
Language ChosenLanguage(const LanguageVariables& variables);

}  // namespace talmir::cli
