#include "Main/translation.h"

#include "serial/port_error.h"

#include <QCoreApplication>
#include <QLocale>
#include <stdexcept>

Language ChosenLanguage() {
  const QByteArray chosen = qgetenv("TALMIR_LANG");
  if (chosen == "ru") return Language::Russian;
  if (chosen == "en") return Language::English;
  const QLocale user = QLocale::system();
  // The C locale asks for the program's own texts, whatever LANGUAGE lists,
  // as it does for gettext.
  if (user.language() == QLocale::C) return Language::Russian;
  for (const QString& name : user.uiLanguages()) {
    const QLocale::Language language = QLocale(name).language();
    if (language == QLocale::Russian) return Language::Russian;
    if (language == QLocale::English) return Language::English;
  }
  return Language::Russian;
}

Translation::Translation(Language language) {
  // The system's reasons beneath a box and in the port list's tooltip come
  // from the toolkit-free layers, in the window's language too.
  talmir::serial::UseReasonFormat(language == Language::English ? talmir::serial::EnglishReason
                                                                 : talmir::serial::RussianReason);
  if (language == Language::Russian) return;
  if (!translator_.load(QStringLiteral(":/i18n/talmir_en.qm"))) {
    throw std::runtime_error("The program's English translation is missing");
  }
  QCoreApplication::installTranslator(&translator_);
}

Translation::~Translation() { talmir::serial::UseReasonFormat(talmir::serial::EnglishReason); }
