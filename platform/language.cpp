#include "platform/language.h"

#include <string_view>

namespace talmir::platform {
namespace {

// "en_GB.UTF-8" and "en@quot" are "en".
std::string_view LanguageCode(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }

}  // namespace

Language LanguageOf(const LanguageInputs& inputs) {
  if (inputs.talmirLang == "ru") return Language::Russian;
  if (inputs.talmirLang == "en") return Language::English;
  if (!inputs.uiLanguage.empty()) return inputs.uiLanguage == "en" ? Language::English : Language::Russian;
  const std::string& messages = !inputs.lcAll.empty()        ? inputs.lcAll
                                : !inputs.lcMessages.empty() ? inputs.lcMessages
                                                             : inputs.lang;
  if (messages.empty() || LanguageCode(messages) == "C" || messages == "POSIX") return Language::Russian;
  std::string_view languages = inputs.language;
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

Language ChosenLanguage() { return LanguageOf(LanguageInputsNow()); }

}  // namespace talmir::platform
