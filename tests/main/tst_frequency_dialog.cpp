// The way from the read-out to a frequency: F2 or a click on the read-out
// opens the dialog, the nearest settings for the selected port show as the
// user types, and the one taken goes into the window as an edit would, on
// to the open port; Escape takes nothing.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "Main/frequency_dialog.h"
#include "Main/translation.h"
#include "generator/gen_state.h"
#include "tests/main/window_test_support.h"
#include "tests/support/device_identities.h"

using talmir::testsupport::FakePorts;

namespace {

// Runs `use` on the dialog once it shows, while `open` (which shows it
// modally) waits; false when no dialog showed.
bool WithDialog(const std::function<void()>& open, const std::function<void(FrequencyDialog&)>& use) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<FrequencyDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shown = true;
    use(*dialog);
    // A dialog the test left open is closed, so that `open` returns.
    if (dialog->isVisible()) dialog->reject();
  });
  open();
  return shown;
}

QLineEdit* Field(FrequencyDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
QTreeWidget* Rows(FrequencyDialog& dialog) { return dialog.findChild<QTreeWidget*>("CandidateList"); }

int SetSettingsCalls(const FakePorts& ports) {
  const auto calls = ports.calls();
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& c) { return c.starts_with("setSettings"); }));
}

}  // namespace

class FrequencyDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void enterTakesTheBestRowIntoTheRunningStream();
  void clickOnTheReadoutOpensItAndEscapeTakesNothing();
  void targetOutOfReachShowsTheNearest();
  void textsAreEnglishInTheEnglishWindow();
  void anOwnRateRowTakesTheDivisorsPlaceUntilTheDivisorIsEdited();
};

void FrequencyDialogTest::enterTakesTheBestRowIntoTheRunningStream() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmContinuous);
  const int before = SetSettingsCalls(shown.ports);
  QStringList first;
  const bool opened = WithDialog([&] { QTest::keyClick(shown.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    // The frequency field has the keyboard.
    QTRY_COMPARE(QApplication::focusWidget(), Field(dialog, "FrequencyEdit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1k"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
    QVERIFY(Rows(dialog)->topLevelItemCount() > 0);
    for (int column = 0; column < 6; ++column) first << Rows(dialog)->topLevelItem(0)->text(column);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QVERIFY(opened);
  // 115200 / 23 with a five-bit period, one bit of it low.
  QCOMPARE(first, (QStringList{"делитель 23", "0xEF", "1001.739", "+1739.1", "20", "ровная, 5 бит"}));
  QCOMPARE(shown.ui().BaudEdit->positionsText(), std::string("00023"));
  QCOMPARE(talmir::generator::Pattern.load(), std::uint8_t{0xEF});
  QVERIFY2(shown.ui().BaudLabel->text().startsWith(QStringLiteral("1001.739 ")), qPrintable(shown.ui().BaudLabel->text()));
  // The running stream's port took the new rate, as for an edit.
  QCOMPARE(SetSettingsCalls(shown.ports), before + 1);
  QCOMPARE(shown.ports.settingsOf("COM3").divisor, 23u);
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmContinuous);
  QTest::mouseClick(shown.ui().StopGenBtn, Qt::LeftButton);
}

void FrequencyDialogTest::clickOnTheReadoutOpensItAndEscapeTakesNothing() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  const QString readout = shown.ui().BaudLabel->text();
  int rows = 0;
  const bool opened = WithDialog([&] { QTest::mouseClick(shown.ui().BaudLabel, Qt::LeftButton); },
                                 [&](FrequencyDialog& dialog) {
                                   QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("4,8k"));
                                   rows = Rows(dialog)->topLevelItemCount();
                                   QTest::keyClick(&dialog, Qt::Key_Escape);
                                 });
  QVERIFY(opened);
  QVERIFY(rows > 0);
  QCOMPARE(shown.ui().BaudEdit->positionsText(), std::string("00001"));
  QCOMPARE(talmir::generator::Pattern.load(), talmir::generator::kDefaultPattern);
  QCOMPARE(shown.ui().BaudLabel->text(), readout);
  QVERIFY(shown.ports.calls().empty());
}

void FrequencyDialogTest::targetOutOfReachShowsTheNearest() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QStringList nearest;
  QString state;
  const bool opened = WithDialog([&] { QTest::keyClick(shown.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1M"));
    QCOMPARE(Rows(dialog)->topLevelItemCount(), 1);
    for (int column = 0; column < 4; ++column) nearest << Rows(dialog)->topLevelItem(0)->text(column);
    state = dialog.findChild<QLabel*>("StateLabel")->text();
    QTest::keyClicks(Field(dialog, "DutyEdit"), QStringLiteral("100"));
    QCOMPARE(Rows(dialog)->topLevelItemCount(), 0);
  });
  QVERIFY(opened);
  QCOMPARE(nearest, (QStringList{"делитель 1", "0x55", "57600.000", "-942400.0"}));
  QVERIFY2(state.contains(QStringLiteral("ближайшая")), qPrintable(state));
}

void FrequencyDialogTest::textsAreEnglishInTheEnglishWindow() {
  FakePortsInstalled state;
  const Translation translation(Language::English);
  ProgramWindow window;
  QStringList first, headers;
  QString title;
  window.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window.form));
  const bool opened = WithDialog([&] { QTest::keyClick(&window.form, Qt::Key_F2); },
                                 [&](FrequencyDialog& dialog) {
                                   title = dialog.windowTitle();
                                   QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("4.8k"));
                                   const QTreeWidget* rows = Rows(dialog);
                                   for (int c = 0; c < rows->columnCount(); ++c) headers << rows->headerItem()->text(c);
                                   first << rows->topLevelItem(0)->text(0) << rows->topLevelItem(0)->text(5);
                                 });
  QVERIFY(opened);
  QCOMPARE(title, QStringLiteral("Frequency"));
  QCOMPARE(headers, (QStringList{"Rate", "Pattern", "Frequency, Hz", "Error, ppm", "Duty, %", "Wave"}));
  QCOMPARE(first, (QStringList{"divisor 12", "clean, 2 bits"}));
}

// F2, the frequency and Enter: 38 kHz on an FT232R is its own 3,000,000 /
// 39.5 baud, which the running stream's port takes at once.
void FrequencyDialogTest::anOwnRateRowTakesTheDivisorsPlaceUntilTheDivisorIsEdited() {
  FakePorts::Device ft232r;
  ft232r.identity = talmir::testsupport::Ft232r();
  ShownForm shown(ft232r);
  QVERIFY(shown.exposed);
  const QPalette fieldPalette = shown.ui().BaudEdit->palette();
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QString first;
  const bool opened = WithDialog([&] { QTest::keyClick(shown.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    QTRY_COMPARE(QApplication::focusWidget(), Field(dialog, "FrequencyEdit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("38k"));
    first = Rows(dialog)->topLevelItem(0)->text(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QVERIFY(opened);
  QCOMPARE(first, QStringLiteral("75949 бод (своя)"));
  QCOMPARE(shown.ports.settingsOf("COM3").baudRate, 75949u);
  QCOMPARE(shown.ports.settingsOf("COM3").divisor, 0u);
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmContinuous);
  // The read-out is the rate's, its tooltip what the line carries; the field
  // is dimmed and says it is not in force.
  QVERIFY2(shown.ui().BaudLabel->text().startsWith(QStringLiteral("37974.500 ")),
           qPrintable(shown.ui().BaudLabel->text()));
  QVERIFY2(shown.ui().BaudLabel->toolTip().contains(QStringLiteral("75949.367")),
           qPrintable(shown.ui().BaudLabel->toolTip()));
  QVERIFY2(shown.ui().BaudLabel->toolTip().contains(QStringLiteral("Своя скорость микросхемы: 75949 бод")),
           qPrintable(shown.ui().BaudLabel->toolTip()));
  QVERIFY(shown.ui().BaudEdit->toolTip().contains(QStringLiteral("75949")));
  QVERIFY(shown.ui().BaudEdit->palette().color(QPalette::Text) != fieldPalette.color(QPalette::Text));
  QCOMPARE(shown.ui().BaudEdit->positionsText(), std::string("00001"));

  // A spinner's step is an edit of the divisor: back in force, on the port too.
  shown.ui().UpDown1->step(UpDown::Direction::Up);
  QCOMPARE(shown.ports.settingsOf("COM3").divisor, 2u);
  QVERIFY(shown.ui().BaudEdit->toolTip().isEmpty());
  QCOMPARE(shown.ui().BaudEdit->palette(), fieldPalette);
  QVERIFY2(shown.ui().BaudLabel->text().startsWith(QStringLiteral("28800.000 ")),
           qPrintable(shown.ui().BaudLabel->text()));
  QTest::mouseClick(shown.ui().StopGenBtn, Qt::LeftButton);
}

QTEST_MAIN(FrequencyDialogTest)
#include "tst_frequency_dialog.moc"
