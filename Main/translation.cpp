#include "Main/translation.h"

#include "serial/port_error.h"

#include <QCoreApplication>
#include <stdexcept>

namespace {

Language windowLanguage = Language::Russian;

}  // namespace

Language WindowLanguage() { return windowLanguage; }

Translation::Translation(Language language) {
  // The system's reasons beneath a box and in the port list's tooltip come
  // from the toolkit-free layers, in the window's language too.
  talmir::serial::UseReasonFormat(language == Language::English ? talmir::serial::EnglishReason
                                                                 : talmir::serial::RussianReason);
  windowLanguage = language;
  if (language == Language::Russian) return;
  if (!translator_.load(QStringLiteral(":/i18n/talmir_en.qm"))) {
    throw std::runtime_error("The program's English translation is missing");
  }
  QCoreApplication::installTranslator(&translator_);
}

Translation::~Translation() {
  talmir::serial::UseReasonFormat(talmir::serial::EnglishReason);
  windowLanguage = Language::Russian;
}
