// The window's controls deliver the user's actions to their handlers the way
// the handlers expect, over the in-memory ports.

#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

#include "Main/close_signals.h"
#include "Main/error_box.h"
#include "Main/main_form.h"
#include "generator/gen_state.h"
#include "serial/serial_port.h"
#include "tests/main/window_test_support.h"

namespace gen = talmir::generator;
using talmir::testsupport::FakePorts;

namespace {

bool logged(const FakePorts& ports, const std::string& call) {
  const std::vector<std::string> calls = ports.calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

void typeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

}  // namespace

class MainFormEvents : public QObject {
  Q_OBJECT

 private slots:
  void refusedSeriesLengthLeavesStopPressed();
  void refusedStartDuringStreamKeepsStreamButtonPressed();
  void failedOpenShowsModalErrorBox();
  void clickOnPressedButtonRunsItsHandlerAgain();
  void programPressRunsNoHandler_data();
  void programPressRunsNoHandler();
  void seriesEndsByItselfWithStopPressed();
  void portMovesOnlyOnTheUsersPick();
  void lineBoxAppliesEachUserChange_data();
  void lineBoxAppliesEachUserChange();
  void lockedPanelTakesNoInput();
  void seriesSpinnerKeepsFieldInStep_data();
  void seriesSpinnerKeepsFieldInStep();
  void divisorSpinnerSteps_data();
  void divisorSpinnerSteps();
  void divisorTyping_data();
  void divisorTyping();
  void eachCellTogglesItsBit_data();
  void eachCellTogglesItsBit();
  void cellGestures_data();
  void cellGestures();
  void escapedErrorIsShownAndProgramGoesOn();
  void closingStopsAndReleasesTheWorker_data();
  void closingStopsAndReleasesTheWorker();
  void closingDuringSingleFrameWaitCloses();
  void clickDuringSingleFrameWaitComesAfterIt();
  void closeUnderABoxClosesTheWindow_data();
  void closeUnderABoxClosesTheWindow();
};

void MainFormEvents::refusedSeriesLengthLeavesStopPressed() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  typeInto(shown.ui().SeriesEdit, QStringLiteral("0"));
  QTest::mouseClick(shown.ui().SeriesGenBtn, Qt::LeftButton);
  // The handler pressed Stop after the click had pressed Серия.
  QVERIFY(shown.ui().StopGenBtn->isChecked());
  QVERIFY(!shown.ui().SeriesGenBtn->isChecked());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QCOMPARE(shown.form->focusWidget(), shown.ui().SeriesEdit);
  QCOMPARE(shown.ui().SeriesEdit->selectedText(), QStringLiteral("0"));
  QVERIFY(shown.ports.calls().empty());
}

void MainFormEvents::refusedStartDuringStreamKeepsStreamButtonPressed() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(gen::GenMode.load(), gen::gmContinuous);
  QTest::mouseClick(shown.ui().SeriesGenBtn, Qt::LeftButton);
  QVERIFY(shown.ui().ContGenBtn->isChecked());
  QVERIFY(!shown.ui().SeriesGenBtn->isChecked());
  QCOMPARE(gen::GenMode.load(), gen::gmContinuous);
  QTest::mouseClick(shown.ui().StopGenBtn, Qt::LeftButton);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QVERIFY(!shown.ports.isOpen("COM3"));
}

void MainFormEvents::failedOpenShowsModalErrorBox() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  shown.ports.holdElsewhere("COM3", true);
  BoxWatcher watcher(shown.ui().RTSCheckBox);
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(watcher.boxes().size(), std::size_t{1});
  const SeenBox& box = watcher.boxes().front();
  QCOMPARE(box.caption, QStringLiteral("Ошибка"));
  QCOMPARE(box.text, QStringLiteral("Can`t open port"));
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttonCount, 1);
  QVERIFY(box.applicationModal);
  QVERIFY(box.windowBlocked);
  QVERIFY(!shown.ui().RTSCheckBox->isChecked());
  QVERIFY(shown.ui().StopGenBtn->isChecked());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
}

void MainFormEvents::clickOnPressedButtonRunsItsHandlerAgain() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);
  QVERIFY(shown.ui().SingleGenBtn->isChecked());
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);
  QVERIFY(shown.ui().SingleGenBtn->isChecked());
  QCOMPARE(shown.ports.written("COM3"), (std::vector<std::uint8_t>{0x55, 0x55}));
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QVERIFY(shown.ui().ToolPanel->isEnabled());
}

void MainFormEvents::programPressRunsNoHandler_data() {
  QTest::addColumn<QString>("button");
  QTest::newRow("Single") << QStringLiteral("SingleGenBtn");
  QTest::newRow("Continuous") << QStringLiteral("ContGenBtn");
  QTest::newRow("Series") << QStringLiteral("SeriesGenBtn");
}

void MainFormEvents::programPressRunsNoHandler() {
  QFETCH(QString, button);
  ShownForm shown;
  QVERIFY(shown.exposed);
  auto* pressed = shown.form->findChild<QAbstractButton*>(button);
  pressed->setChecked(true);
  QVERIFY(!shown.ui().StopGenBtn->isChecked());
  shown.ui().StopGenBtn->setChecked(true);
  QVERIFY(!pressed->isChecked());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QVERIFY(shown.ports.calls().empty());
}

void MainFormEvents::seriesEndsByItselfWithStopPressed() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  typeInto(shown.ui().SeriesEdit, QStringLiteral("25"));
  QTest::mouseClick(shown.ui().SeriesGenBtn, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(shown.ui().StopGenBtn->isChecked(), 10000);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QVERIFY(shown.ui().ToolPanel->isEnabled());
  QVERIFY(!shown.ports.isOpen("COM3"));
  QCOMPARE(shown.ports.written("COM3"), std::vector<std::uint8_t>(25, 0x55));
}

void MainFormEvents::portMovesOnlyOnTheUsersPick() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  QComboBox* list = shown.ui().GenPort;
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);  // leaves COM3 open
  QVERIFY(shown.ports.isOpen("COM3"));
  list->setCurrentIndex(1);
  QVERIFY(!logged(shown.ports, "open COM5"));
  QVERIFY(shown.ports.isOpen("COM3"));
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  QCOMPARE(list->currentText(), QStringLiteral("COM3"));
  QVERIFY(logged(shown.ports, "open COM3"));
  QVERIFY(shown.ports.isOpen("COM3"));
  shown.ports.clearCalls();
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentText(), QStringLiteral("COM5"));
  QVERIFY(logged(shown.ports, "open COM5"));
  QVERIFY(shown.ports.isOpen("COM5"));
  QVERIFY(!shown.ports.isOpen("COM3"));
}

void MainFormEvents::lineBoxAppliesEachUserChange_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<bool>("keyboard");
  QTest::addColumn<QString>("raise");
  QTest::addColumn<QString>("drop");
  QTest::newRow("DtrByMouse") << "DTRCheckBox" << false << "escape SetDtr COM3" << "escape ClrDtr COM3";
  QTest::newRow("DtrByKeyboard") << "DTRCheckBox" << true << "escape SetDtr COM3" << "escape ClrDtr COM3";
  QTest::newRow("RtsByMouse") << "RTSCheckBox" << false << "escape SetRts COM3" << "escape ClrRts COM3";
  QTest::newRow("RtsByKeyboard") << "RTSCheckBox" << true << "escape SetRts COM3" << "escape ClrRts COM3";
}

void MainFormEvents::lineBoxAppliesEachUserChange() {
  QFETCH(QString, box);
  QFETCH(bool, keyboard);
  QFETCH(QString, raise);
  QFETCH(QString, drop);
  ShownForm shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);  // leaves COM3 open
  auto* check = shown.form->findChild<QCheckBox*>(box);
  auto toggle = [&] {
    shown.ports.clearCalls();
    if (keyboard) {
      check->setFocus();
      QTest::keyClick(check, Qt::Key_Space);
    } else {
      QTest::mouseClick(check, Qt::LeftButton);
    }
  };
  toggle();
  QVERIFY(check->isChecked());
  QCOMPARE(shown.ports.calls(), std::vector<std::string>{raise.toStdString()});
  toggle();
  QVERIFY(!check->isChecked());
  QCOMPARE(shown.ports.calls(), std::vector<std::string>{drop.toStdString()});
}

void MainFormEvents::lockedPanelTakesNoInput() {
  FakePorts::Device stuck;
  stuck.blockWrites = true;
  ShownForm shown(stuck);
  QVERIFY(shown.exposed);
  typeInto(shown.ui().SeriesEdit, QStringLiteral("100"));
  QTest::mouseClick(shown.ui().SeriesGenBtn, Qt::LeftButton);
  QVERIFY(shown.ports.waitForBlockedWrite());
  QVERIFY(!shown.ui().ToolPanel->isEnabled());

  QTest::mouseClick(shown.ui().Bit0, Qt::LeftButton);
  QTest::keyClick(shown.ui().SeriesEdit, Qt::Key_5);
  QTest::mouseClick(ArrowOf(shown.ui().UpDown1, Qt::UpArrow), Qt::LeftButton);
  QTest::mouseClick(ArrowOf(shown.ui().SeriesUpDown, Qt::UpArrow), Qt::LeftButton);
  QTest::keyClick(shown.ui().BaudEdit, Qt::Key_7);
  QCOMPARE(gen::Pattern.load(), std::uint8_t{0x55});
  QCOMPARE(shown.ui().SeriesEdit->text(), QStringLiteral("100"));
  QCOMPARE(shown.ui().BaudEdit->positionsText(), std::string("00001"));

  // The mode buttons and the line boxes stay usable.
  QTest::mouseClick(shown.ui().DTRCheckBox, Qt::LeftButton);
  QVERIFY(shown.ui().DTRCheckBox->isChecked());
  QTest::mouseClick(shown.ui().StopGenBtn, Qt::LeftButton);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QVERIFY(shown.ui().ToolPanel->isEnabled());
  QVERIFY(!shown.ports.isOpen("COM3"));
}

void MainFormEvents::seriesSpinnerKeepsFieldInStep_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("ups");
  QTest::addColumn<int>("downs");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("position");
  QTest::newRow("UpFromOne") << "1" << 1 << 0 << "2" << 2;
  QTest::newRow("DownFromOneWraps") << "1" << 0 << 1 << "9999" << 9999;
  QTest::newRow("UpFromTopWraps") << "9999" << 1 << 0 << "1" << 1;
  QTest::newRow("TypedNumberIsThePosition") << "123" << 0 << 0 << "123" << 123;
  QTest::newRow("StepsFromTypedNumber") << "123" << 2 << 1 << "124" << 124;
  QTest::newRow("ZeroKeepsFormerPosition") << "0" << 0 << 0 << "0" << 1;
  QTest::newRow("StepFromZeroUsesFormerPosition") << "0" << 1 << 0 << "2" << 2;
  QTest::newRow("TrailingLetterKeepsLastNumber") << "12a" << 0 << 0 << "12a" << 12;
  QTest::newRow("StepAfterLetterWritesNumber") << "12a" << 1 << 0 << "13" << 13;
}

void MainFormEvents::seriesSpinnerKeepsFieldInStep() {
  QFETCH(QString, typed);
  QFETCH(int, ups);
  QFETCH(int, downs);
  QFETCH(QString, text);
  QFETCH(int, position);
  ShownForm shown;
  QVERIFY(shown.exposed);
  typeInto(shown.ui().SeriesEdit, typed);
  for (int i = 0; i < ups; ++i) QTest::mouseClick(ArrowOf(shown.ui().SeriesUpDown, Qt::UpArrow), Qt::LeftButton);
  for (int i = 0; i < downs; ++i) QTest::mouseClick(ArrowOf(shown.ui().SeriesUpDown, Qt::DownArrow), Qt::LeftButton);
  QCOMPARE(shown.ui().SeriesEdit->text(), text);
  QCOMPARE(shown.ui().SeriesUpDown->position(), position);
}

void MainFormEvents::divisorSpinnerSteps_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("spinner");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("result");
  QTest::newRow("UnitsUpCarries") << "00099" << "UpDown1" << true << "00100";
  QTest::newRow("TensDownBorrows") << "00105" << "UpDown10" << false << "00095";
  QTest::newRow("HundredsUp") << "00001" << "UpDown100" << true << "00101";
  QTest::newRow("ThousandsDownBelowOne") << "00500" << "UpDown1000" << false << "00001";
  QTest::newRow("TenThousandsDownBelowOne") << "00001" << "UpDown10000" << false << "00001";
  QTest::newRow("TenThousandsUpAboveTop") << "60000" << "UpDown10000" << true << "65535";
  QTest::newRow("TenThousandsUpToSixty") << "50000" << "UpDown10000" << true << "60000";
  QTest::newRow("UnitsDownAtOne") << "00001" << "UpDown1" << false << "00001";
}

void MainFormEvents::divisorSpinnerSteps() {
  QFETCH(QString, start);
  QFETCH(QString, spinner);
  QFETCH(bool, up);
  QFETCH(QString, result);
  ShownForm shown;
  QVERIFY(shown.exposed);
  shown.ui().BaudEdit->setPositionsText(start.toStdString());
  QCOMPARE(shown.ui().BaudEdit->positionsText(), start.toStdString());
  auto* stepper = shown.form->findChild<UpDown*>(spinner);
  QTest::mouseClick(ArrowOf(stepper, up ? Qt::UpArrow : Qt::DownArrow), Qt::LeftButton);
  QCOMPARE(shown.ui().BaudEdit->positionsText(), result.toStdString());
  QCOMPARE(stepper->position(), 4);
}

void MainFormEvents::divisorTyping_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("result");
  // Cursor places: the positions stand at 1, 4, 7, 10 and 13 of the shown text.
  QTest::newRow("ZeroOverUnitsOfOne") << "00001" << 13 << int(Qt::Key_0) << "00001";
  QTest::newRow("SevenOverFirstOf65535") << "65535" << 1 << int(Qt::Key_7) << "65535";
  QTest::newRow("DigitOverTens") << "00001" << 10 << int(Qt::Key_4) << "00041";
  QTest::newRow("ClearingUnitsIsNoNumber") << "01234" << 14 << int(Qt::Key_Backspace) << "00001";
  QTest::newRow("ClearingLeadingDigitStays") << "01234" << 1 << int(Qt::Key_Delete) << "1234";
  QTest::newRow("MinusIsNotTaken") << "00012" << 1 << int(Qt::Key_Minus) << "00012";
  QTest::newRow("LetterIsNotTaken") << "00012" << 1 << int(Qt::Key_A) << "00012";
}

void MainFormEvents::divisorTyping() {
  QFETCH(QString, start);
  QFETCH(int, cursor);
  QFETCH(int, key);
  QFETCH(QString, result);
  ShownForm shown;
  QVERIFY(shown.exposed);
  DivisorEdit* edit = shown.ui().BaudEdit;
  edit->setPositionsText(start.toStdString());
  edit->setFocus();
  edit->setCursorPosition(cursor);
  QTest::keyClick(edit, static_cast<Qt::Key>(key));
  QCOMPARE(edit->positionsText(), result.toStdString());
}

void MainFormEvents::eachCellTogglesItsBit_data() {
  QTest::addColumn<QString>("cell");
  QTest::addColumn<int>("bit");
  for (int bit = 0; bit < 8; ++bit) {
    const QString name = QStringLiteral("Bit%1").arg(bit);
    QTest::newRow(qPrintable(name)) << name << bit;
  }
}

void MainFormEvents::eachCellTogglesItsBit() {
  QFETCH(QString, cell);
  QFETCH(int, bit);
  ShownForm shown;
  QVERIFY(shown.exposed);
  const QString readoutBefore = shown.ui().BaudLabel->text();
  QTest::mouseClick(shown.form->findChild<CellImage*>(cell), Qt::LeftButton);
  QCOMPARE(int(gen::Pattern.load()), 0x55 ^ (1 << bit));
  // The default pattern is the only one with five pulses: any toggle changes the read-out.
  QVERIFY(shown.ui().BaudLabel->text() != readoutBefore);
}

void MainFormEvents::cellGestures_data() {
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("gesture");
  QTest::addColumn<int>("clicks");
  QTest::addColumn<int>("toggles");
  QTest::newRow("Click") << "Bit3" << "click" << 1 << 1;
  QTest::newRow("DoubleClickTogglesTwice") << "Bit3" << "double" << 2 << 2;
  QTest::newRow("ReleasedOutside") << "Bit3" << "outside" << 0 << 0;
  QTest::newRow("RightButton") << "Bit3" << "right" << 0 << 0;
  QTest::newRow("StartBitIsNoDataBit") << "StartBit" << "click" << 1 << 0;
  QTest::newRow("StopBitIsNoDataBit") << "StopBit" << "double" << 2 << 0;
}

void MainFormEvents::cellGestures() {
  QFETCH(QString, cell);
  QFETCH(QString, gesture);
  QFETCH(int, clicks);
  QFETCH(int, toggles);
  ShownForm shown;
  QVERIFY(shown.exposed);
  auto* target = shown.form->findChild<CellImage*>(cell);
  QSignalSpy spy(target, &CellImage::clicked);
  // Through the window system, so that a double-click arrives as the user's
  // press, release, second press and release.
  QWindow* window = shown.form->windowHandle();
  const QPoint inside = target->mapTo(shown.form, QPoint(8, 8));
  if (gesture == u"click") {
    QTest::mouseClick(window, Qt::LeftButton, {}, inside);
  } else if (gesture == u"double") {
    QTest::mouseDClick(window, Qt::LeftButton, {}, inside);
  } else if (gesture == u"outside") {
    QTest::mousePress(window, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inside + QPoint(40, 0));
  } else {
    QTest::mouseClick(window, Qt::RightButton, {}, inside);
  }
  QCOMPARE(spy.count(), clicks);
  QCOMPARE(int(gen::Pattern.load()), toggles % 2 == 1 ? 0x55 ^ 0x08 : 0x55);
}

void MainFormEvents::escapedErrorIsShownAndProgramGoesOn() {
  ShownForm shown;
  QVERIFY(shown.exposed);
  BoxWatcher watcher(shown.ui().DTRCheckBox);
  RunShowingErrors(shown.form, [] { throw std::runtime_error("the port layer broke"); });
  QCOMPARE(watcher.boxes().size(), std::size_t{1});
  QCOMPARE(watcher.boxes().front().text, QStringLiteral("the port layer broke"));
  QCOMPARE(watcher.boxes().front().icon, QMessageBox::Critical);
  QVERIFY(watcher.boxes().front().windowBlocked);
}

void MainFormEvents::closingStopsAndReleasesTheWorker_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("portStaysOpen");
  QTest::newRow("DuringStream") << "ContGenBtn" << false;
  QTest::newRow("DuringSeries") << "SeriesGenBtn" << false;
  QTest::newRow("AfterSingleFrame") << "SingleGenBtn" << true;
}

void MainFormEvents::closingStopsAndReleasesTheWorker() {
  QFETCH(QString, mode);
  QFETCH(bool, portStaysOpen);
  FakePorts::Device stuck;
  stuck.blockWrites = mode != u"SingleGenBtn";
  ShownForm shown(stuck);
  QVERIFY(shown.exposed);
  typeInto(shown.ui().SeriesEdit, QStringLiteral("9999"));
  QTest::mouseClick(shown.form->findChild<QAbstractButton*>(mode), Qt::LeftButton);
  if (stuck.blockWrites) QVERIFY(shown.ports.waitForBlockedWrite());
  QVERIFY(shown.form->close());
  QVERIFY(shown.window->program.frozen());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QCOMPARE(shown.ports.isOpen("COM3"), portStaysOpen);
  QCOMPARE(talmir::serial::PortHandle.load() != talmir::platform::kNoHandle, portStaysOpen);
}

// A single frame whose byte never leaves (flow control holds the line) waits
// up to its bound; the window paints meanwhile, and a close request ends the
// wait and closes the window, with no box about the frame.
void MainFormEvents::closingDuringSingleFrameWaitCloses() {
  FakePorts::Device held;
  held.queueReported = true;
  held.heldQueue = 1;
  ShownForm shown(held);
  QVERIFY(shown.exposed);
  BoxWatcher boxes(shown.ui().RTSCheckBox);
  bool closedInWait = false;
  QTimer::singleShot(100, shown.form, [&] { closedInWait = !shown.form->close(); });
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);
  QVERIFY(closedInWait);  // the request came inside the wait, which then gave up
  QVERIFY(!shown.form->isVisible());
  QVERIFY(shown.window->program.frozen());
  QVERIFY(boxes.boxes().empty());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  // The byte that never left was purged, so it cannot go out later.
  const std::vector<std::string> calls = shown.ports.calls();
  const auto sent = std::find(calls.begin(), calls.end(), "transmitChar 0x55 COM3");
  QVERIFY(sent != calls.end());
  QVERIFY(std::find(sent, calls.end(), "purge 5 COM3") != calls.end());
}

// The window paints during a single frame's wait but takes no input: a
// click made then is held, and reaches its control once the wait is over,
// as a click would reach a handler that had not returned.
void MainFormEvents::clickDuringSingleFrameWaitComesAfterIt() {
  FakePorts::Device slow;
  slow.txCharPolls = 100;  // the wait polls every millisecond: 100 ms at least
  ShownForm shown(slow);
  QVERIFY(shown.exposed);
  QCheckBox* dtr = shown.ui().DTRCheckBox;
  bool clickedInWait = false;
  bool tickedInWait = true;
  QTimer::singleShot(10, shown.form, [&] {
    clickedInWait = !shown.ui().ToolPanel->isEnabled();
    QTest::mouseClick(shown.form->windowHandle(), Qt::LeftButton, {}, dtr->mapTo(shown.form, dtr->rect().center()));
    tickedInWait = dtr->isChecked();
  });
  QTest::mouseClick(shown.ui().SingleGenBtn, Qt::LeftButton);
  QVERIFY(clickedInWait);
  QVERIFY(!tickedInWait);
  QVERIFY(shown.ui().ToolPanel->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(dtr->isChecked(), 5000);
  // The click reached the handler too: the open port's line followed.
  const std::vector<std::string> calls = shown.ports.calls();
  QVERIFY(std::find(calls.begin(), calls.end(), "escape SetDtr COM3") != calls.end());
}

void MainFormEvents::closeUnderABoxClosesTheWindow_data() {
  QTest::addColumn<int>("signal");  // 0: the window's own close
  QTest::newRow("WindowClose") << 0;
  QTest::newRow("Terminated") << SIGTERM;
  QTest::newRow("HungUp") << SIGHUP;
  QTest::newRow("Interrupted") << SIGINT;
}

// The request comes while the box about a port that would not open shows.
// The window's own close leaves the box up, with the window under it, until
// the user answers it; the system's request sends the box away as if it had
// been answered. Then the window closes as its close box closes it.
void MainFormEvents::closeUnderABoxClosesTheWindow() {
  QFETCH(int, signal);
  ShownForm shown;
  QVERIFY(shown.exposed);
  const CloseSignals closeSignals;
  connect(&closeSignals, &CloseSignals::closeRequested, shown.form, &TMainForm::closeForTheSystem);
  shown.ports.holdElsewhere("COM3", true);
  bool boxShown = false;
  bool stayedUnderTheBox = false;
  bool boxSentAway = false;
  QTimer answer;
  answer.callOnTimeout([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    answer.stop();
    boxShown = true;
    if (signal == 0) {
      shown.form->close();
      // Long enough for the request to have been handled, under the box.
      QTest::qWait(200);
      stayedUnderTheBox = box->isVisible() && shown.form->isVisible() && !shown.window->program.frozen();
      box->buttons().constFirst()->click();
      return;
    }
    ::raise(signal);
    QTRY_VERIFY_WITH_TIMEOUT(boxSentAway = !box->isVisible(), 5000);
  });
  answer.start(5);
  QTest::mouseClick(shown.ui().ContGenBtn, Qt::LeftButton);
  QVERIFY(boxShown);
  QCOMPARE(stayedUnderTheBox, signal == 0);
  QCOMPARE(boxSentAway, signal != 0);
  QTRY_VERIFY_WITH_TIMEOUT(!shown.form->isVisible(), 5000);
  QVERIFY(shown.window->program.frozen());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
}

QTEST_MAIN(MainFormEvents)
#include "tst_main_form_events.moc"
