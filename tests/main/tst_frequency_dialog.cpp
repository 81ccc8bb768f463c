// The way from the read-out to a frequency: F2 or a click on the read-out
// opens the dialog, the nearest settings for the selected port show as the
// user types, and the one taken goes into the window as an edit would, on
// to the open port; Escape takes nothing.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "Main/frequency_dialog.h"
#include "Main/translation.h"
#include "generator/gen_state.h"
#include "tests/main/window_test_support.h"
#include "tests/support/device_identities.h"

using talmir::testsupport::FakePorts;

Q_DECLARE_METATYPE(Language)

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

// The list's first row, column by column; empty while the list is.
QStringList FirstRow(FrequencyDialog& dialog) {
  QStringList texts;
  if (const QTreeWidgetItem* item = Rows(dialog)->topLevelItem(0))
    for (int column = 0; column < item->columnCount(); ++column) texts << item->text(column);
  return texts;
}

int SetSettingsCalls(const FakePorts& ports) {
  const auto calls = ports.calls();
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& c) { return c.starts_with("setSettings"); }));
}

// A plain UART's line whose looks wait while the test holds them: a port
// whose device lookups are slow, as slow as the test likes.
class HeldLine final : public talmir::solver::LineRates {
 public:
  talmir::platform::LineRate atDivisor(std::uint32_t divisor) const override {
    Pass();
    return uart_.atDivisor(divisor);
  }
  talmir::platform::MadeRate atOwnRate(std::uint32_t rate) const override {
    Pass();
    return uart_.atOwnRate(rate);
  }
  std::vector<talmir::platform::RateStep> steps(double rate, std::size_t perSide) const override {
    Pass();
    return uart_.steps(rate, perSide);
  }
  std::string device() const override { return uart_.device(); }

  void Hold() {
    const std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // Whether a look waits in Pass now.
  bool Waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }

 private:
  void Pass() const {
    std::unique_lock lock(mutex_);
    ++waiting_;
    released_.wait(lock, [&] { return !held_; });
    --waiting_;
  }

  const talmir::solver::DeviceRates uart_{talmir::platform::DeviceIdentity{}};
  mutable std::mutex mutex_;
  mutable std::condition_variable released_;
  mutable int waiting_ = 0;
  bool held_ = false;
};

// Every text the list's first row showed in its rate column, in order.
QStringList* RecordFirstRates(QTreeWidget& rows) {
  auto* seen = new QStringList;
  QObject::connect(rows.model(), &QAbstractItemModel::dataChanged, &rows, [&rows, seen] {
    if (const QTreeWidgetItem* item = rows.topLevelItem(0); item != nullptr && !item->text(0).isEmpty())
      if (seen->isEmpty() || seen->back() != item->text(0)) seen->push_back(item->text(0));
  });
  QObject::connect(&rows, &QObject::destroyed, [seen] { delete seen; });
  return seen;
}

}  // namespace

class FrequencyDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void enterTakesTheBestRowIntoTheRunningStream();
  void clickOnTheReadoutOpensItAndEscapeTakesNothing();
  void targetOutOfReachShowsTheNearest();
  void textsAreEnglishInTheEnglishWindow();
  void cancelSpeaksTheWindowsLanguageAndTakesNothing_data();
  void cancelSpeaksTheWindowsLanguageAndTakesNothing();
  void anOwnRateRowTakesTheDivisorsPlaceUntilTheDivisorIsEdited();
  void keysDoNotWaitForASlowLineAndTheListFollowsTheText();
  void rowsOfATextTypedOverAreNeverShown();
  void enterTakesTheRowShownWhileANewerSearchRuns();
  void closingWhileASearchWaitsOnTheLineIsSafe();
  void rowsAtARateThePortRefusedSaySo();
};

void FrequencyDialogTest::enterTakesTheBestRowIntoTheRunningStream() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmContinuous);
  const int before = SetSettingsCalls(shown.ports);
  const bool opened = WithDialog([&] { QTest::keyClick(shown.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    // The frequency field has the keyboard.
    QTRY_COMPARE(QApplication::focusWidget(), Field(dialog, "FrequencyEdit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1k"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20"));
    // 115200 / 23 with a five-bit period, one bit of it low.
    QTRY_COMPARE(FirstRow(dialog), (QStringList{"делитель 23", "0xEF", "1001.739", "+1739.1", "20", "ровная, 5 бит"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  QVERIFY(opened);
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
                                   QTRY_VERIFY(Rows(dialog)->topLevelItemCount() > 0);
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
  QString state;
  const bool opened = WithDialog([&] { QTest::keyClick(shown.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1M"));
    QTRY_COMPARE(FirstRow(dialog).mid(0, 4), (QStringList{"делитель 1", "0x55", "57600.000", "-942400.0"}));
    QCOMPARE(Rows(dialog)->topLevelItemCount(), 1);
    state = dialog.findChild<QLabel*>("StateLabel")->text();
    QTest::keyClicks(Field(dialog, "DutyEdit"), QStringLiteral("100"));
    QTRY_COMPARE(Rows(dialog)->topLevelItemCount(), 0);
  });
  QVERIFY(opened);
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
                                   QTRY_VERIFY(rows->topLevelItemCount() > 0);
                                   for (int c = 0; c < rows->columnCount(); ++c) headers << rows->headerItem()->text(c);
                                   first << rows->topLevelItem(0)->text(0) << rows->topLevelItem(0)->text(5);
                                 });
  QVERIFY(opened);
  QCOMPARE(title, QStringLiteral("Frequency"));
  QCOMPARE(headers, (QStringList{"Rate", "Pattern", "Frequency, Hz", "Error, ppm", "Duty, %", "Wave"}));
  QCOMPARE(first, (QStringList{"divisor 12", "clean, 2 bits"}));
}

void FrequencyDialogTest::cancelSpeaksTheWindowsLanguageAndTakesNothing_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<QString>("cancel");
  QTest::newRow("Russian") << Language::Russian << QStringLiteral("Отмена");
  QTest::newRow("English") << Language::English << QStringLiteral("Cancel");
}

void FrequencyDialogTest::cancelSpeaksTheWindowsLanguageAndTakesNothing() {
  QFETCH(Language, language);
  QFETCH(QString, cancel);
  FakePortsInstalled state;
  const Translation translation(language);
  ProgramWindow window;
  window.form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window.form));
  QString text;
  int rows = 0;
  bool closed = false;
  const bool opened = WithDialog([&] { QTest::keyClick(&window.form, Qt::Key_F2); }, [&](FrequencyDialog& dialog) {
    QPushButton* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    text = button->text();
    QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1k"));
    QTRY_VERIFY(Rows(dialog)->topLevelItemCount() > 0);
    rows = Rows(dialog)->topLevelItemCount();
    QTest::mouseClick(button, Qt::LeftButton);
    closed = !dialog.isVisible();
  });
  QVERIFY(opened);
  QCOMPARE(text, cancel);
  QVERIFY(rows > 0);
  QVERIFY(closed);
  QCOMPARE(talmir::generator::Pattern.load(), talmir::generator::kDefaultPattern);
  QCOMPARE(window.form.controls().BaudEdit->positionsText(), std::string("00001"));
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
    QTRY_VERIFY(Rows(dialog)->topLevelItemCount() > 0);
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

// Every key while the line holds each look: the field takes them all, and
// once the line answers, the list shows the text as it stands, then follows
// an edit of it.
void FrequencyDialogTest::keysDoNotWaitForASlowLineAndTheListFollowsTheText() {
  HeldLine line;
  FrequencyDialog dialog(line, nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  line.Hold();
  QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1k"));
  QTRY_VERIFY(line.Waiting());
  QTest::keyClicks(Field(dialog, "DutyEdit"), QStringLiteral("20"));
  QCOMPARE(Field(dialog, "DutyEdit")->text(), QStringLiteral("20"));
  QCOMPARE(Rows(dialog)->topLevelItemCount(), 0);
  line.Release();
  QTRY_COMPARE(FirstRow(dialog), (QStringList{"делитель 23", "0xEF", "1001.739", "+1739.1", "20", "ровная, 5 бит"}));
  // The duty taken out: a square wave preferred, two of each five bits low.
  QTest::keyClick(Field(dialog, "DutyEdit"), Qt::Key_Backspace);
  QTest::keyClick(Field(dialog, "DutyEdit"), Qt::Key_Backspace);
  QTRY_COMPARE(FirstRow(dialog).mid(0, 4), (QStringList{"делитель 23", "0x8C", "1001.739", "+1739.1"}));
  // A frequency out of the field: the rows go with it.
  Field(dialog, "FrequencyEdit")->clear();
  QTRY_COMPARE(Rows(dialog)->topLevelItemCount(), 0);
}

// The search for "4" holds the line while the rest of "4,8k" is typed; the
// list never shows its rows, only those of 4.8 kHz: 115200 / 12, 0x55.
void FrequencyDialogTest::rowsOfATextTypedOverAreNeverShown() {
  HeldLine line;
  FrequencyDialog dialog(line, nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  const QStringList* seen = RecordFirstRates(*Rows(dialog));
  line.Hold();
  QTest::keyClick(Field(dialog, "FrequencyEdit"), Qt::Key_4);
  QTRY_VERIFY(line.Waiting());
  QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral(",8k"));
  line.Release();
  QTRY_COMPARE(FirstRow(dialog).mid(0, 3), (QStringList{"делитель 12", "0x55", "4800.000"}));
  QCOMPARE(*seen, QStringList{"делитель 12"});
}

// Rows shown for 1 kHz, the search for 1 Hz held on the line: Enter
// takes the row the user has moved to, as the list shows it.
void FrequencyDialogTest::enterTakesTheRowShownWhileANewerSearchRuns() {
  HeldLine line;
  FrequencyDialog dialog(line, nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1k"));
  QTRY_VERIFY(Rows(dialog)->topLevelItemCount() > 1);
  QTest::keyClick(Rows(dialog), Qt::Key_Down);
  QCOMPARE(Rows(dialog)->currentIndex().row(), 1);
  const QStringList second{Rows(dialog)->currentItem()->text(0), Rows(dialog)->currentItem()->text(1)};
  line.Hold();
  QTest::keyClick(Field(dialog, "FrequencyEdit"), Qt::Key_Backspace);
  QTRY_VERIFY(line.Waiting());
  QTest::keyClick(Rows(dialog), Qt::Key_Return);
  line.Release();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(dialog.choice());
  const talmir::solver::Setting taken = *dialog.choice();
  QCOMPARE(taken.ownRate, 0u);
  QCOMPARE(second, (QStringList{QStringLiteral("делитель %1").arg(taken.divisor),
                                QStringLiteral("0x%1").arg(QString::number(taken.pattern, 16).toUpper(), 2, u'0')}));
}

// The dialog goes while its search runs, the line just let go: the search
// ends at its next look, and nothing reaches the dialog that has gone.
void FrequencyDialogTest::closingWhileASearchWaitsOnTheLineIsSafe() {
  HeldLine line;
  auto dialog = std::make_unique<FrequencyDialog>(line, nullptr);
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  line.Hold();
  QTest::keyClicks(Field(*dialog, "FrequencyEdit"), QStringLiteral("38k"));
  QTRY_VERIFY(line.Waiting());
  dialog->reject();
  line.Release();
  dialog.reset();
  QCoreApplication::processEvents();
  QVERIFY(!line.Waiting());
}

// A port that takes nothing above 4800 baud: 1 kHz's best row, 115200 / 23
// (5008.7 baud), taken and started, is refused ("Bad baud rate"). The
// dialog, opened again, marks the rows at that divisor and no others
// (Escape: taking that row again would try the port again, and be refused).
void FrequencyDialogTest::rowsAtARateThePortRefusedSaySo() {
  FakePorts::Device slow;
  slow.settings.baudRate = 2400;
  slow.refuseBaudAbove = 4800;
  ShownForm shown(slow);
  QVERIFY(shown.exposed);
  // Enter takes the best row; Escape only reads the list.
  const auto type1k = [&](QStringList& rates, Qt::Key close) {
    return WithDialog([&] { QTest::mouseClick(shown.ui().BaudLabel, Qt::LeftButton); }, [&](FrequencyDialog& dialog) {
      QTest::keyClicks(Field(dialog, "FrequencyEdit"), QStringLiteral("1k"));
      QTRY_VERIFY(Rows(dialog)->topLevelItemCount() > 1);
      for (int row = 0; row < Rows(dialog)->topLevelItemCount(); ++row)
        rates << Rows(dialog)->topLevelItem(row)->text(0);
      QTest::keyClick(QApplication::focusWidget(), close);
    });
  };
  QStringList before;
  QVERIFY(type1k(before, Qt::Key_Return));
  QCOMPARE(before.front(), QStringLiteral("делитель 23"));
  {
    const BoxWatcher boxes(shown.ui().SingleGenBtn);
    QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
    QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
    QCOMPARE(boxes.boxes().front().text, QStringLiteral("Bad baud rate"));
  }
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmIdle);
  QStringList after;
  QVERIFY(type1k(after, Qt::Key_Escape));
  QCOMPARE(after.size(), before.size());
  for (int row = 0; row < before.size(); ++row) {
    const bool refused = before[row] == QStringLiteral("делитель 23");
    QCOMPARE(after[row], refused ? QStringLiteral("делитель 23 (порт отказал)") : before[row]);
  }
}

QTEST_MAIN(FrequencyDialogTest)
#include "tst_frequency_dialog.moc"
