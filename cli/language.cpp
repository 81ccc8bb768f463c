#include "cli/language.h"

#include <cstdlib>
#include <string_view>

namespace talmir::cli {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "en_GB.UTF-8" and "en@quot" are "en".
std::string_view LanguageCode(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }

}  // namespace

LanguageVariables LanguageVariables::FromEnvironment() {
  return {Variable("TALMIR_LANG"), Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"),
          Variable("LANG")};
}

Language ChosenLanguage(const LanguageVariables& variables) {
  if (variables.talmirLang == "ru") return Language::Russian;
  if (variables.talmirLang == "en") return Language::English;
  const std::string& messages = !variables.lcAll.empty()        ? variables.lcAll
                                : !variables.lcMessages.empty() ? variables.lcMessages
                                                                : variables.lang;
  if (messages.empty() || LanguageCode(messages) == "C" || messages == "POSIX") return Language::Russian;
  std::string_view languages = variables.language;
  for (;;) {
    const std::size_t colon = languages.find(':');
    const std::string_view code = LanguageCode(languages.substr(0, colon));
    if (code == "ru") return Language::Russian;
    if (code == "en") return Language::English;
    if (colon == std::string_view::npos) break;
    languages.remove_prefix(colon + 1);
  }
  if (LanguageCode(messages) == "en") return Language::English;
  return Language::Russian;
}

}  // namespace talmir::cli
