// The one language rule of the window and the command line: TALMIR_LANG,
// then Windows' interface language, then the locale of messages and
// LANGUAGE as gettext reads them.

#include <gtest/gtest.h>

#include "platform/language.h"
#include "tests/support/case_name.h"

namespace talmir::platform {
namespace {

using testsupport::CaseName;
using testsupport::PrintTo;

struct LanguageCase {
  const char* name;
  LanguageInputs inputs;
  Language chosen;
};

class Choice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Choice, IsTheRulesOwn) { EXPECT_EQ(LanguageOf(GetParam().inputs), GetParam().chosen); }

constexpr Language kEn = Language::English;
constexpr Language kRu = Language::Russian;

const LanguageCase kCases[] = {
    // The locale of messages and LANGUAGE, as gettext reads them.
    {"en_GB", {.lang = "en_GB.UTF-8"}, kEn},
    {"en_US", {.lang = "en_US.UTF-8"}, kEn},
    {"ru_RU", {.lang = "ru_RU.UTF-8"}, kRu},
    {"C", {.lang = "C"}, kRu},
    {"POSIX", {.lang = "POSIX"}, kRu},
    {"C_UTF8", {.lang = "C.UTF-8"}, kRu},
    {"NoLocaleSet", {}, kRu},
    {"NeitherLanguage", {.lang = "de_DE.UTF-8"}, kRu},
    {"LanguageListPrefersEnglish", {.language = "de:en", .lang = "de_DE.UTF-8"}, kEn},
    {"LanguageListEnglishFirst", {.language = "en:ru", .lang = "de_DE.UTF-8"}, kEn},
    {"LanguageListPrefersRussian", {.language = "ru:en", .lang = "en_GB.UTF-8"}, kRu},
    {"LanguageListUnderC", {.language = "en", .lang = "C"}, kRu},
    {"LanguageListUnderLcAllC", {.language = "en", .lcAll = "C"}, kRu},
    {"LcAllCOverEnglish", {.lcAll = "C", .lang = "en_GB.UTF-8"}, kRu},
    {"LcAllEnglishOverRussian", {.lcAll = "en_GB.UTF-8", .lang = "ru_RU.UTF-8"}, kEn},
    {"LcMessagesEnglish", {.lcMessages = "en_GB.UTF-8", .lang = "ru_RU.UTF-8"}, kEn},
    {"LcMessagesEnUs", {.lcMessages = "en_US.UTF-8", .lang = "ru_RU.UTF-8"}, kEn},
    // TALMIR_LANG first, whatever the system says.
    {"OverrideEnOverRussian", {.talmirLang = "en", .lang = "ru_RU.UTF-8"}, kEn},
    {"OverrideEnOverC", {.talmirLang = "en", .lang = "C"}, kEn},
    {"OverrideEnOverLcAllC", {.talmirLang = "en", .lcAll = "C"}, kEn},
    {"OverrideRuOverEnglish", {.talmirLang = "ru", .lang = "en_GB.UTF-8"}, kRu},
    {"OverrideUnknownIgnored", {.talmirLang = "de", .lang = "en_GB.UTF-8"}, kEn},
    {"OverrideEmptyIgnored", {.talmirLang = "", .lang = "en_GB.UTF-8"}, kEn},
    {"OverrideEnOverWindowsRussian", {.talmirLang = "en", .uiLanguage = "ru"}, kEn},
    {"OverrideRuOverWindowsEnglish", {.talmirLang = "ru", .uiLanguage = "en"}, kRu},
    // Windows gives the user's interface language; the locale variables are
    // no Windows user's choice, and the toolkit ignores them there too.
    {"WindowsEnglish", {.uiLanguage = "en"}, kEn},
    {"WindowsRussian", {.uiLanguage = "ru"}, kRu},
    {"WindowsNeitherLanguage", {.uiLanguage = "de"}, kRu},
    {"WindowsOverTheLocale", {.lang = "ru_RU.UTF-8", .uiLanguage = "en"}, kEn},
};

INSTANTIATE_TEST_SUITE_P(Cases, Choice, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace talmir::platform
