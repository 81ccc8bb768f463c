// The window in its two languages: the English translation replaces every
// Russian text the window shows, the error boxes keep their texts, and the
// language follows TALMIR_LANG, else the user's locale.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "Main/translation.h"
#include "generator/gen_state.h"
#include "tests/main/window_test_support.h"

Q_DECLARE_METATYPE(Language)

namespace {

using talmir::testsupport::FakePorts;

// Every text a widget shows, its tooltip and its list's entries included.
QStringList textsOf(const QWidget* widget) {
  QStringList texts{widget->windowTitle(), widget->toolTip()};
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) texts << edit->displayText();
  if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
    for (int i = 0; i < list->count(); ++i) {
      texts << list->itemText(i) << list->itemData(i, Qt::ToolTipRole).toString();
    }
  }
  return texts;
}

bool hasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

}  // namespace

class MainFormLanguage : public QObject {
  Q_OBJECT

 private slots:
  void englishCaptions_data();
  void englishCaptions();
  void englishWindowShowsNoRussian();
  void errorBoxKeepsItsText_data();
  void errorBoxKeepsItsText();
  void languageFollowsTheEnvironment_data();
  void languageFollowsTheEnvironment();
  void reasonsSpeakTheWindowsLanguage_data();
  void reasonsSpeakTheWindowsLanguage();
};

void MainFormLanguage::englishCaptions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  const char* const rows[][2] = {
      {"SingleGenBtn", "Single"},
      {"ContGenBtn", "Continuous"},
      {"SeriesGenBtn", "Series"},
      {"StopGenBtn", "Stop"},
      {"Label12", "Port:"},
      {"Label3", "Divisor:"},
      {"BaudLabel", "57600.000 Hz / 0.087 ms"},
      {"Label4", "Frames per series:"},
      {"Label2", "Pattern:"},
      {"Label1", " 1    2   3    4   5    6   7   8   9   10"},
      {"SeriesEdit", "1"},
      {"DTRCheckBox", "DTR:"},
      {"RTSCheckBox", "RTS:"},
  };
  for (const auto& row : rows) QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]);
}

void MainFormLanguage::englishCaptions() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  FakePortsInstalled state;
  const Translation translation(Language::English);
  ProgramWindow window;
  const auto* control = window.form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QVERIFY2(textsOf(control).contains(caption), qPrintable(textsOf(control).join(u'|')));
  QCOMPARE(window.form.windowTitle(), QStringLiteral("Talmir V1.0"));
}

// Whatever the window shows in English, the port list's tooltip with a
// device that would not open included, holds no Russian word.
void MainFormLanguage::englishWindowShowsNoRussian() {
  FakePortsInstalled state;
  FakePorts::Device held;
  held.description = "/dev/ttyUSB0 - FT232R USB UART";
  state.ports.addPort("COM3");
  state.ports.addPort("COM7", held);
  state.ports.holdElsewhere("COM7", true);
  const Translation translation(Language::English);
  ProgramWindow window;
  QVERIFY2(window.form.controls().GenPort->toolTip().contains(QStringLiteral("Not available:\nCOM7")),
           qPrintable(window.form.controls().GenPort->toolTip()));
  QList<QWidget*> widgets = window.form.findChildren<QWidget*>();
  widgets << &window.form;
  for (const QWidget* widget : widgets) {
    for (const QString& text : textsOf(widget)) {
      QVERIFY2(!hasCyrillic(text), qPrintable(widget->objectName() + QStringLiteral(": ") + text));
    }
  }
}

void MainFormLanguage::errorBoxKeepsItsText_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<QString>("caption");
  QTest::newRow("Russian") << Language::Russian << QStringLiteral("Ошибка");
  QTest::newRow("English") << Language::English << QStringLiteral("Error");
}

// The caption is a word of the window's; the text stays the program's own.
void MainFormLanguage::errorBoxKeepsItsText() {
  QFETCH(Language, language);
  QFETCH(QString, caption);
  FakePortsInstalled state;
  state.ports.addPort("COM3");
  const Translation translation(language);
  ProgramWindow window;
  window.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window.form));
  state.ports.holdElsewhere("COM3", true);
  BoxWatcher watcher(window.form.controls().RTSCheckBox);
  QTest::mouseClick(window.form.controls().ContGenBtn, Qt::LeftButton);
  QCOMPARE(watcher.boxes().size(), std::size_t{1});
  QCOMPARE(watcher.boxes().front().caption, caption);
  QCOMPARE(watcher.boxes().front().text, QStringLiteral("Can`t open port"));
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmIdle);
}

void MainFormLanguage::reasonsSpeakTheWindowsLanguage_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<QString>("reason");
  QTest::newRow("Russian") << Language::Russian
                           << QStringLiteral("Устройство или ресурс занято.\nПорт открыт другой программой.");
  QTest::newRow("English") << Language::English
                           << QStringLiteral("Device or resource busy.\nAnother program has the port open.");
}

// The system's reason beneath the box, after the port's name, and in the
// port list's tooltip, in the window's own language.
void MainFormLanguage::reasonsSpeakTheWindowsLanguage() {
  QFETCH(Language, language);
  QFETCH(QString, reason);
  FakePortsInstalled state;
  FakePorts::Device held;
  held.description = "/dev/ttyUSB0";
  state.ports.addPort("COM3");
  state.ports.addPort("COM7", held);
  state.ports.holdElsewhere("COM7", true);
  const Translation translation(language);
  ProgramWindow window;
  window.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window.form));
  const QString tip = window.form.controls().GenPort->toolTip();
  QVERIFY2(tip.contains(QStringLiteral("COM7 (/dev/ttyUSB0): ") + reason), qPrintable(tip));
  state.ports.holdElsewhere("COM3", true);
  BoxWatcher watcher(window.form.controls().RTSCheckBox);
  QTest::mouseClick(window.form.controls().ContGenBtn, Qt::LeftButton);
  QCOMPARE(watcher.boxes().size(), std::size_t{1});
  QCOMPARE(watcher.boxes().front().text, QStringLiteral("Can`t open port"));
  QCOMPARE(watcher.boxes().front().detail, QStringLiteral("COM3: ") + reason);
}

void MainFormLanguage::languageFollowsTheEnvironment_data() {
  QTest::addColumn<QStringList>("variables");
  QTest::addColumn<QString>("stopCaption");
  const QString english = QStringLiteral("Stop");
  const QString russian = QStringLiteral("Стоп");
  const auto row = [](const char* name, QStringList variables, const QString& caption) {
    QTest::newRow(name) << variables << caption;
  };
  // The rule's every case is in its own table (tests/platform/tst_language.cpp);
  // these show that the window reads its environment through it.
  row("en_GB", {"LANG=en_GB.UTF-8"}, english);
  row("NoLocaleSet", {}, russian);
  row("LanguageListPrefersEnglish", {"LANGUAGE=de:en", "LANG=de_DE.UTF-8"}, english);
  row("LcAllCOverEnglish", {"LC_ALL=C", "LANG=en_GB.UTF-8"}, russian);
  row("OverrideEnOverRussian", {"TALMIR_LANG=en", "LANG=ru_RU.UTF-8"}, english);
}

void MainFormLanguage::languageFollowsTheEnvironment() {
  QFETCH(QStringList, variables);
  QFETCH(QString, stopCaption);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& name : env.keys()) {
    if (name == QStringLiteral("LANG") || name == QStringLiteral("LANGUAGE") || name.startsWith(QStringLiteral("LC_")) ||
        name == QStringLiteral("TALMIR_LANG")) {
      env.remove(name);
    }
  }
  for (const QString& variable : variables) {
    const qsizetype equals = variable.indexOf(u'=');
    env.insert(variable.left(equals), variable.mid(equals + 1));
  }
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess probe;
  probe.setProcessEnvironment(env);
  probe.start(QStringLiteral(TALMIR_LANGUAGE_PROBE), QStringList());
  QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
  QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
           probe.readAllStandardError().constData());
  QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()), stopCaption);
}

QTEST_MAIN(MainFormLanguage)
#include "tst_main_form_language.moc"
