// The locale variables, as gettext and the toolkit read them.

#include <cstdlib>

#include "platform/language.h"

namespace talmir::platform {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

LanguageInputs LanguageInputsNow() {
  LanguageInputs inputs;
  inputs.talmirLang = Variable("TALMIR_LANG");
  inputs.language = Variable("LANGUAGE");
  inputs.lcAll = Variable("LC_ALL");
  inputs.lcMessages = Variable("LC_MESSAGES");
  inputs.lang = Variable("LANG");
  return inputs;
}

}  // namespace talmir::platform
