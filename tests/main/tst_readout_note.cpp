// The read-out's tooltip and mark: what the selected port's line carries at
// the divisor shown, for each family of device the port layer knows, over
// the in-memory ports. The read-out's own text never changes for it.

#include <QApplication>
#include <QPalette>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QTest>

#include "Main/divisor_edit.h"
#include "Main/main_form.h"
#include "tests/main/window_test_support.h"
#include "tests/support/device_identities.h"

using talmir::platform::DeviceIdentity;
using talmir::testsupport::FakePorts;
using talmir::testsupport::Uart;

Q_DECLARE_METATYPE(DeviceIdentity)

namespace {

DeviceIdentity Identity(const char* driver, std::uint16_t vendor = 0, std::uint16_t product = 0,
                        std::uint16_t release = 0, const char* productName = "") {
  DeviceIdentity id;
  id.driver = driver;
  id.vendor = vendor;
  id.product = product;
  id.release = release;
  id.productName = productName;
  return id;
}

// A shown window whose COM3 is the device `com3`; COM5 tells nothing.
struct NotedForm : FakePortsInstalled {
  explicit NotedForm(const DeviceIdentity& com3) {
    FakePorts::Device device;
    device.identity = com3;
    ports.addPort("COM3", device);
    ports.addPort("COM5");
    window = std::make_unique<ProgramWindow>();
    window->form.show();
    exposed = QTest::qWaitForWindowExposed(&window->form);
  }
  const Ui::MainForm& ui() const { return window->form.controls(); }
  bool marked() const { return ui().BaudLabel->palette().color(QPalette::WindowText) != QPalette().color(QPalette::WindowText); }
  std::unique_ptr<ProgramWindow> window;
  bool exposed = false;
};

// The read-out's tooltip as its words read, without its markup.
QString PlainTip(const QLabel* label) {
  return QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText().trimmed();
}

}  // namespace

class ReadoutNote : public QObject {
  Q_OBJECT

 private slots:
  void tellsTheLineOfEachFamily_data();
  void tellsTheLineOfEachFamily();
  void followsTheSelectedPort();
  void longestNoteWrapsWithinTheWindow();
};

void ReadoutNote::tellsTheLineOfEachFamily_data() {
  QTest::addColumn<DeviceIdentity>("device");
  QTest::addColumn<QString>("divisor");
  QTest::addColumn<QStringList>("says");
  QTest::addColumn<bool>("marked");
  // The 16550's own latch makes the read-out's rate exactly.
  QTest::newRow("16550") << Uart() << "00007"
                         << QStringList{"COM3: 16550 UART", "16457.143 бод", "8228.571 Гц", "Точно"} << false;
  // AN232B-05: 115200 takes divisor 26 of 3 MHz, 115384.6 baud, +0.16 %.
  QTest::newRow("FT232R") << Identity("ftdi_sio", 0x0403, 0x6001, 0x0600) << "00001"
                          << QStringList{"COM3: FTDI FT232R", "115384.615 бод", "+0.160 %", "Тактовая частота"}
                          << true;
  // Below the chip's slowest rate (3 MHz / 16384 = 183.1 baud): refused.
  QTest::newRow("FT232R too slow") << Identity("ftdi_sio", 0x0403, 0x6001, 0x0600) << "65535"
                                   << QStringList{"COM3: FTDI FT232R", "5 %"} << true;
  // AN205 Table 1: 9600 is made exactly.
  QTest::newRow("CP2102") << Identity("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2102 USB to UART Bridge Controller")
                          << "00012" << QStringList{"COM3: Silicon Labs CP2102", "9600.000 бод", "0.000 %"} << false;
  // The driver's prescaler steps of 48 MHz (limited prescaler) miss 9600.
  QTest::newRow("CH340") << Identity("ch341-uart", 0x1A86, 0x7523) << "00012"
                         << QStringList{"COM3: WCH CH340/CH341", "9615.385 бод", "+0.160 %"} << true;
  // Divisor 5, 23040 baud: the limited kind makes 48 MHz / (64 * 33), the
  // other 48 MHz / (32 * 65); the pattern 0x55 has five pulses.
  QTest::newRow("CH340 two kinds") << Identity("ch341-uart", 0x1A86, 0x7523) << "00005"
                                   << QStringList{"22727.273 бод", "11363.636 Гц",
                                                  "Если предделитель микросхемы не ограничен: 23076.923 бод, 11538.462 Гц"}
                                   << true;
  // The CP2101 is handed 9600; how it makes it is not published.
  QTest::newRow("CP2101 nominal") << Identity("cp210x", 0x10C4, 0xEA60, 0x0100, "CP2101 USB to UART Bridge Controller")
                                  << "00012" << QStringList{"Микросхеме задано 9600.000 бод (4800.000 Гц)", "не опубликовано"}
                                  << false;
  QTest::newRow("unknown") << Identity("") << "00012" << QStringList{"COM3", "не сообщает"} << false;
}

void ReadoutNote::tellsTheLineOfEachFamily() {
  QFETCH(DeviceIdentity, device);
  QFETCH(QString, divisor);
  QFETCH(QStringList, says);
  QFETCH(bool, marked);
  NotedForm shown(device);
  QVERIFY(shown.exposed);
  QCOMPARE(shown.ui().GenPort->currentText(), QStringLiteral("COM3"));
  const QString readoutBefore = shown.ui().BaudLabel->text();
  shown.ui().BaudEdit->setPositionsText(divisor.toStdString());
  const QString tip = PlainTip(shown.ui().BaudLabel);
  for (const QString& part : says) QVERIFY2(tip.contains(part), qPrintable(tip));
  QCOMPARE(shown.marked(), marked);
  // The caption is the read-out's as ever: divisor 1 shows 57600.000 Гц.
  if (divisor == QStringLiteral("00001")) QCOMPARE(shown.ui().BaudLabel->text(), readoutBefore);
  QVERIFY(shown.ui().BaudLabel->text().endsWith(QStringLiteral(" мс")));
}

void ReadoutNote::followsTheSelectedPort() {
  NotedForm shown(Identity("ftdi_sio", 0x0403, 0x6001, 0x0600));
  QVERIFY(shown.exposed);
  QVERIFY(shown.marked());  // divisor 1 on an FT232R
  shown.ui().GenPort->setCurrentIndex(1);  // COM5
  QVERIFY(PlainTip(shown.ui().BaudLabel).startsWith(QStringLiteral("COM5\n")));
  QVERIFY(!shown.marked());
  shown.ui().GenPort->setCurrentIndex(0);
  QVERIFY(shown.ui().BaudLabel->toolTip().contains(QStringLiteral("FTDI FT232R")));
  QVERIFY(shown.marked());
}

// The FT232R at divisor 1 has the longest note, with the sentence on its
// clock: shown, the tooltip is no wider than the window, its lines wrapped.
void ReadoutNote::longestNoteWrapsWithinTheWindow() {
  NotedForm shown(Identity("ftdi_sio", 0x0403, 0x6001, 0x0600));
  QVERIFY(shown.exposed);
  const QLabel* readout = shown.ui().BaudLabel;
  QVERIFY(PlainTip(readout).contains(QStringLiteral("показание предполагает ровно 115200 / делитель")));
  QToolTip::showText(readout->mapToGlobal(readout->rect().center()), readout->toolTip(), shown.ui().BaudLabel);
  QWidget* tip = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
  }
  QVERIFY(tip != nullptr);
  const int lines = static_cast<int>(PlainTip(readout).count(QLatin1Char('\n'))) + 1;
  QVERIFY2(tip->width() <= shown.window->form.width(),
           qPrintable(QStringLiteral("%1 px beside %2 px").arg(tip->width()).arg(shown.window->form.width())));
  // More rows than the note has lines: its long ones wrapped.
  QVERIFY(tip->height() > (lines + 1) * tip->fontMetrics().lineSpacing());
  QToolTip::hideText();
}

QTEST_MAIN(ReadoutNote)
#include "tst_readout_note.moc"
