// Windows keeps the user's language in the user's settings, not in the
// environment: LANG and its kin are no Windows user's choice.

#include <windows.h>

#include <cstdlib>

#include "platform/language.h"

namespace talmir::platform {

LanguageInputs LanguageInputsNow() {
  LanguageInputs inputs;
  if (const char* chosen = std::getenv("TALMIR_LANG")) inputs.talmirLang = chosen;
  char code[16] = {};
  const LCID user = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoA(user, LOCALE_SISO639LANGNAME, code, sizeof code) > 0) inputs.uiLanguage = code;
  return inputs;
}

}  // namespace talmir::platform
