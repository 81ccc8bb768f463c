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

INSTANTIATE_TEST_SUITE_P(
    Locale, Choice,
    ::testing::Values(
        LanguageCase{"en_GB", {.lang = "en_GB.UTF-8"}, kEn},
        LanguageCase{"en_US", {.lang = "en_US.UTF-8"}, kEn},
        LanguageCase{"ru_RU", {.lang = "ru_RU.UTF-8"}, kRu},
        LanguageCase{"C", {.lang = "C"}, kRu},
        LanguageCase{"POSIX", {.lang = "POSIX"}, kRu},
        LanguageCase{"C_UTF8", {.lang = "C.UTF-8"}, kRu},
        LanguageCase{"NoLocaleSet", {}, kRu},
        LanguageCase{"NeitherLanguage", {.lang = "de_DE.UTF-8"}, kRu},
        LanguageCase{"LanguageListPrefersEnglish", {.language = "de:en", .lang = "de_DE.UTF-8"}, kEn},
        LanguageCase{"LanguageListEnglishFirst", {.language = "en:ru", .lang = "de_DE.UTF-8"}, kEn},
        LanguageCase{"LanguageListPrefersRussian", {.language = "ru:en", .lang = "en_GB.UTF-8"}, kRu},
        LanguageCase{"LanguageListUnderC", {.language = "en", .lang = "C"}, kRu},
        LanguageCase{"LanguageListUnderLcAllC", {.language = "en", .lcAll = "C"}, kRu},
        LanguageCase{"LcAllCOverEnglish", {.lcAll = "C", .lang = "en_GB.UTF-8"}, kRu},
        LanguageCase{"LcAllEnglishOverRussian", {.lcAll = "en_GB.UTF-8", .lang = "ru_RU.UTF-8"}, kEn},
        LanguageCase{"LcMessagesEnglish", {.lcMessages = "en_GB.UTF-8", .lang = "ru_RU.UTF-8"}, kEn},
        LanguageCase{"LcMessagesEnUs", {.lcMessages = "en_US.UTF-8", .lang = "ru_RU.UTF-8"}, kEn}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Override, Choice,
    ::testing::Values(
        LanguageCase{"EnOverRussian", {.talmirLang = "en", .lang = "ru_RU.UTF-8"}, kEn},
        LanguageCase{"EnOverC", {.talmirLang = "en", .lang = "C"}, kEn},
        LanguageCase{"EnOverLcAllC", {.talmirLang = "en", .lcAll = "C"}, kEn},
        LanguageCase{"RuOverEnglish", {.talmirLang = "ru", .lang = "en_GB.UTF-8"}, kRu},
        LanguageCase{"UnknownIgnored", {.talmirLang = "de", .lang = "en_GB.UTF-8"}, kEn},
        LanguageCase{"EmptyIgnored", {.talmirLang = "", .lang = "en_GB.UTF-8"}, kEn},
        LanguageCase{"EnOverWindowsRussian", {.talmirLang = "en", .uiLanguage = "ru"}, kEn},
        LanguageCase{"RuOverWindowsEnglish", {.talmirLang = "ru", .uiLanguage = "en"}, kRu}),
    CaseName());

// Windows gives the user's interface language; the locale variables are no
// Windows user's choice, and the toolkit ignores them there too.
INSTANTIATE_TEST_SUITE_P(
    Windows, Choice,
    ::testing::Values(LanguageCase{"English", {.uiLanguage = "en"}, kEn},
                      LanguageCase{"Russian", {.uiLanguage = "ru"}, kRu},
                      LanguageCase{"NeitherLanguage", {.uiLanguage = "de"}, kRu},
                      LanguageCase{"OverTheLocale", {.lang = "ru_RU.UTF-8", .uiLanguage = "en"}, kEn}),
    CaseName());

}  // namespace
}  // namespace talmir::platform
