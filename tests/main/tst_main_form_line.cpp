// The window driving real ports: two pseudo-terminals stand in for COM3 and
// COM5, and what the window's controls make the program send is read at the
// far end of the line.

#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "Main/main_form.h"
#include "generator/gen_state.h"
#include "serial/serial_port.h"
#include "tests/main/window_test_support.h"
#include "tests/support/port_holder.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace gen = talmir::generator;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A shown window whose ports COM3 and COM5 are pseudo-terminals.
struct LineForm {
  LineForm()
      : env(mapItem("COM3", com3.slavePath()) + ";" + mapItem("COM5", com5.slavePath())),
        window(std::make_unique<ProgramWindow>()),
        form(&window->form) {
    form->show();
    exposed = QTest::qWaitForWindowExposed(form);
  }
  ~LineForm() { window.reset(); }
  const Ui::MainForm& ui() const { return form->controls(); }

  PtyPair com3;
  PtyPair com5;
  PortsEnv env;
  std::unique_ptr<ProgramWindow> window;
  TMainForm* form = nullptr;
  bool exposed = false;
};

void typeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Reads the stream until `byte` arrives; false if it never does.
bool streamReaches(const PtyPair& line, std::uint8_t byte) {
  for (int chunk = 0; chunk < 200; ++chunk) {
    const Bytes got = line.readMaster(64);
    if (got.empty()) return false;
    if (std::find(got.begin(), got.end(), byte) != got.end()) return true;
  }
  return false;
}

}  // namespace

class MainFormLine : public QObject {
  Q_OBJECT

 private slots:
  void seriesSendsExactlyItsFrames_data();
  void seriesSendsExactlyItsFrames();
  void cellClickDuringStreamChangesTheLine();
  void divisorChangeDuringStreamRetunesTheLine_data();
  void divisorChangeDuringStreamRetunesTheLine();
  void portPickDuringStreamMovesTheLine();
  void closingWithTheLineFullReturns_data();
  void closingWithTheLineFullReturns();
  void portListShowsEachDevice();
  void portListNamesDevicesThatWouldNotOpen();
};

void MainFormLine::seriesSendsExactlyItsFrames_data() {
  QTest::addColumn<QString>("frames");
  QTest::addColumn<QString>("divisor");
  QTest::addColumn<int>("toggledBit");
  QTest::addColumn<int>("byte");
  QTest::addColumn<int>("baud");
  QTest::newRow("HundredAtFullRate") << "100" << "00001" << -1 << 0x55 << 115200;
  QTest::newRow("OneFrame") << "1" << "00001" << -1 << 0x55 << 115200;
  QTest::newRow("LongestAtFullRate") << "9999" << "00001" << -1 << 0x55 << 115200;
  QTest::newRow("FiftyAt9600") << "50" << "00012" << -1 << 0x55 << 9600;
  QTest::newRow("ToggledPatternAtOddDivisor") << "37" << "00007" << 7 << 0xD5 << 16457;
}

void MainFormLine::seriesSendsExactlyItsFrames() {
  QFETCH(QString, frames);
  QFETCH(QString, divisor);
  QFETCH(int, toggledBit);
  QFETCH(int, byte);
  QFETCH(int, baud);
  LineForm line;
  QVERIFY(line.exposed);
  line.ui().BaudEdit->setPositionsText(divisor.toStdString());
  if (toggledBit >= 0) {
    QTest::mouseClick(line.form->findChild<CellImage*>(QStringLiteral("Bit%1").arg(toggledBit)),
                      Qt::LeftButton);
  }
  typeInto(line.ui().SeriesEdit, frames);
  const std::uint32_t before = line.com3.masterBaud();
  QTest::mouseClick(line.ui().SeriesGenBtn, Qt::LeftButton);
  // The series hands over to Stop through the event loop, which has not run yet.
  QCOMPARE(line.com3.masterBaud(), static_cast<std::uint32_t>(baud));
  const std::size_t count = frames.toULong();
  QCOMPARE(line.com3.readMaster(count), Bytes(count, static_cast<std::uint8_t>(byte)));
  // The series ends once its frames have had the time to leave at the rate.
  QTRY_VERIFY_WITH_TIMEOUT(line.ui().StopGenBtn->isChecked(), 30000);
  QVERIFY(line.ui().ToolPanel->isEnabled());
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
  // The port is closed: whatever the line still held has arrived by now.
  QCOMPARE(line.com3.readMaster(1, std::chrono::milliseconds(200)), Bytes{});
  // Closed, the port has the settings it had before the series.
  QCOMPARE(line.com3.masterBaud(), before);
}

void MainFormLine::cellClickDuringStreamChangesTheLine() {
  LineForm line;
  QVERIFY(line.exposed);
  QTest::mouseClick(line.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(line.com3.readMaster(64), Bytes(64, 0x55));
  QVERIFY(line.ui().ToolPanel->isEnabled());
  QTest::mouseClick(line.ui().Bit1, Qt::LeftButton);
  QVERIFY(streamReaches(line.com3, 0x57));
  // Once the new pattern is on the line, the old one does not come back.
  QCOMPARE(line.com3.readMaster(256), Bytes(256, 0x57));
  QTest::mouseClick(line.ui().StopGenBtn, Qt::LeftButton);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
}

void MainFormLine::divisorChangeDuringStreamRetunesTheLine_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("baud");
  QTest::newRow("TypedUnits") << "type" << 115200 / 12;
  QTest::newRow("TensSpinnerUp") << "spin" << 115200 / 11;
}

void MainFormLine::divisorChangeDuringStreamRetunesTheLine() {
  QFETCH(QString, how);
  QFETCH(int, baud);
  LineForm line;
  QVERIFY(line.exposed);
  QTest::mouseClick(line.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(line.com3.masterBaud(), 115200u);
  if (how == u"type") {
    DivisorEdit* edit = line.ui().BaudEdit;
    edit->setFocus();
    edit->setCursorPosition(10);
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_2);
  } else {
    QToolButton* up = ArrowOf(line.ui().UpDown10, Qt::UpArrow);
    QTest::mouseClick(up, Qt::LeftButton);
  }
  QCOMPARE(line.com3.masterBaud(), static_cast<std::uint32_t>(baud));
  QCOMPARE(gen::GenMode.load(), gen::gmContinuous);
  QVERIFY(!line.com3.readMaster(64).empty());
  QTest::mouseClick(line.ui().StopGenBtn, Qt::LeftButton);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
}

void MainFormLine::portPickDuringStreamMovesTheLine() {
  LineForm line;
  QVERIFY(line.exposed);
  QTest::mouseClick(line.ui().ContGenBtn, Qt::LeftButton);
  QCOMPARE(line.com3.readMaster(64), Bytes(64, 0x55));
  line.ui().GenPort->setFocus();
  QTest::keyClick(line.ui().GenPort, Qt::Key_Down);
  QCOMPARE(line.ui().GenPort->currentText(), QStringLiteral("COM5"));
  QCOMPARE(line.com5.readMaster(64), Bytes(64, 0x55));
  QTest::mouseClick(line.ui().StopGenBtn, Qt::LeftButton);
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
}

void MainFormLine::closingWithTheLineFullReturns_data() {
  QTest::addColumn<QString>("mode");
  QTest::newRow("Stream") << "ContGenBtn";
  QTest::newRow("Series") << "SeriesGenBtn";
}

void MainFormLine::closingWithTheLineFullReturns() {
  QFETCH(QString, mode);
  LineForm line;
  QVERIFY(line.exposed);
  // Nobody reads the line: the worker's next write cannot finish.
  line.com3.fillBuffer();
  typeInto(line.ui().SeriesEdit, QStringLiteral("9999"));
  QTest::mouseClick(line.form->findChild<QAbstractButton*>(mode), Qt::LeftButton);
  QVERIFY(line.form->close());
  QVERIFY(line.window->program.frozen());
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
  // The port is free again.
  const talmir::platform::Handle again = talmir::platform::ports().open("COM3");
  QVERIFY(again != talmir::platform::kNoHandle);
  talmir::platform::ports().close(again);
}

void MainFormLine::portListShowsEachDevice() {
  LineForm line;
  const QComboBox* list = line.ui().GenPort;
  QCOMPARE(list->count(), 2);
  QCOMPARE(list->itemText(0), QStringLiteral("COM3"));
  QCOMPARE(list->itemText(1), QStringLiteral("COM5"));
  const QString com3 = list->itemData(0, Qt::ToolTipRole).toString();
  QCOMPARE(com3, QString::fromStdString(line.env.ports().describe("COM3")));
  QVERIFY(com3.contains(QString::fromStdString(line.com3.slavePath())));
  QVERIFY(list->itemData(1, Qt::ToolTipRole).toString().contains(QString::fromStdString(line.com5.slavePath())));
  QCOMPARE(list->toolTip(), com3);
}

// A device another program has open is not listed; the tooltip says which
// it is and why, so that a user who misses a port knows what to do.
void MainFormLine::portListNamesDevicesThatWouldNotOpen() {
  PtyPair free;
  PtyPair held;
  const talmir::testsupport::PortHolder holder(held.slavePath(), talmir::testsupport::PortHolder::Kind::PlainChild);
  PortsEnv env(mapItem("COM2", held.slavePath()) + ";" + mapItem("COM4", free.slavePath()) + ";" +
               mapItem("COM6", "/dev/no-such-device"));
  ProgramWindow window;
  const QComboBox* list = window.form.controls().GenPort;
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->itemText(0), QStringLiteral("COM4"));
  const QString tip = list->toolTip();
  QVERIFY2(tip.contains(QStringLiteral("COM2 (%1): Device or resource busy").arg(QString::fromStdString(held.slavePath()))),
           qPrintable(tip));
  // A mapped path that does not exist is named too: a typo in the map shows.
  QVERIFY2(tip.contains(QStringLiteral("COM6 (/dev/no-such-device): No such file or directory")), qPrintable(tip));
}

QTEST_MAIN(MainFormLine)
#include "tst_main_form_line.moc"
