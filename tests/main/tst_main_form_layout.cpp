// The window as it opens: every control where the layout puts it, with its
// caption, and the state the program starts in.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <utility>

#include "Main/glyph_list.h"
#include "Main/main_form.h"
#include "Main/ruler_label.h"
#include "Main/series_progress_bar.h"
#include "Main/translation.h"
#include "generator/gen_state.h"
#include "line/readout.h"
#include "serial/serial_port.h"
#include "tests/main/window_test_support.h"

Q_DECLARE_METATYPE(Language)

class MainFormLayout : public QObject {
  Q_OBJECT

 private slots:
  void controlPlacedAsLaidOut_data();
  void controlPlacedAsLaidOut();
  void windowIsAFixedDialog();
  void progressBarTakesNoControlsSpace();
  void startsWithStopPressedAndDefaults();
  void cellsShowTheDefaultPatternGlyphs();
  void glyphsHaveTheirLinePixels_data();
  void glyphsHaveTheirLinePixels();
  void readoutUsesTheLocaleSeparator_data();
  void readoutUsesTheLocaleSeparator();
  void portListHoldsThePortsThatOpen();
  void noPortOpensAtStart();
  void captionsFitTheirControls_data();
  void captionsFitTheirControls();
  void rulerNumbersStandUnderTheirCells();
};

void MainFormLayout::controlPlacedAsLaidOut_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("fitsCaption");
  const QString window = QStringLiteral("MainForm");
  const QString panel = QStringLiteral("ToolPanel");
  struct Row {
    const char* name;
    const char* kind;
    const QString& parent;
    QRect geometry;
    const char* caption;
    bool fitsCaption = false;  // the width follows the caption
  };
  const Row rows[] = {
      {"SingleGenBtn", "QPushButton", window, {262, 76, 87, 22}, "Однократно"},
      {"ContGenBtn", "QPushButton", window, {262, 100, 87, 22}, "Непрерывно"},
      {"SeriesGenBtn", "QPushButton", window, {262, 124, 87, 22}, "Серия"},
      {"StopGenBtn", "QPushButton", window, {262, 148, 87, 22}, "Стоп"},
      {"ToolPanel", "QWidget", window, {0, 8, 249, 177}, ""},
      {"StartBit", "CellImage", panel, {72, 140, 17, 17}, ""},
      {"Bit0", "CellImage", panel, {88, 140, 17, 17}, ""},
      {"Bit1", "CellImage", panel, {104, 140, 17, 17}, ""},
      {"Bit2", "CellImage", panel, {120, 140, 17, 17}, ""},
      {"Bit3", "CellImage", panel, {136, 140, 17, 17}, ""},
      {"Bit4", "CellImage", panel, {152, 140, 17, 17}, ""},
      {"Bit5", "CellImage", panel, {168, 140, 17, 17}, ""},
      {"Bit6", "CellImage", panel, {184, 140, 17, 17}, ""},
      {"Bit7", "CellImage", panel, {200, 140, 17, 17}, ""},
      {"StopBit", "CellImage", panel, {216, 140, 17, 17}, ""},
      {"Label1", "RulerLabel", panel, {72, 156, 159, 13}, " 1    2   3    4   5    6   7   8   9   10"},
      {"BaudLabel", "QLabel", panel, {8, 72, 129, 13}, nullptr},
      {"Label2", "QLabel", panel, {8, 140, 48, 13}, "Паттерн :", true},
      {"Label3", "QLabel", panel, {8, 48, 56, 13}, "Делитель :", true},
      {"Label12", "QLabel", panel, {8, 16, 31, 13}, "Порт :", true},
      {"Label4", "QLabel", panel, {8, 104, 102, 13}, "Паттернов в серии :", true},
      {"GenPort", "PortList", panel, {152, 16, 81, 21}, nullptr},
      {"BaudEdit", "DivisorEdit", panel, {152, 48, 81, 17}, nullptr},
      {"UpDown10000", "UpDown", panel, {153, 65, 16, 21}, ""},
      {"UpDown1000", "UpDown", panel, {169, 65, 16, 21}, ""},
      {"UpDown100", "UpDown", panel, {185, 65, 16, 21}, ""},
      {"UpDown10", "UpDown", panel, {201, 65, 16, 21}, ""},
      {"UpDown1", "UpDown", panel, {217, 65, 16, 21}, ""},
      {"SeriesUpDown", "UpDown", panel, {217, 100, 15, 21}, ""},
      {"SeriesEdit", "QLineEdit", panel, {152, 100, 65, 21}, "1"},
      {"DTRCheckBox", "QCheckBox", window, {264, 16, 81, 17}, "DTR :"},
      {"RTSCheckBox", "QCheckBox", window, {264, 40, 81, 17}, "RTS :"},
  };
  for (const Row& row : rows) {
    QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.kind)
                            << row.parent << row.geometry
                            << (row.caption ? QString::fromUtf8(row.caption) : QString())
                            << row.fitsCaption;
  }
}

// The caption of a control, whatever its kind; null for the ones whose text the
// program writes (checked by the start-up tests).
static QString captionOf(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  return QString();
}

void MainFormLayout::controlPlacedAsLaidOut() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, caption);
  QFETCH(bool, fitsCaption);
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  auto* control = form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  if (fitsCaption) {
    QCOMPARE(control->pos(), geometry.topLeft());
    QCOMPARE(control->height(), geometry.height());
    QCOMPARE(control->width(), control->sizeHint().width());
  } else {
    QCOMPARE(control->geometry(), geometry);
  }
  if (!caption.isNull()) QCOMPARE(captionOf(control), caption);
}

void MainFormLayout::windowIsAFixedDialog() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  QCOMPARE(form.windowTitle(), QStringLiteral("Talmir V1.0"));
  QCOMPARE(form.size(), QSize(361, 187));
  QCOMPARE(form.minimumSize(), QSize(361, 187));
  QCOMPARE(form.maximumSize(), QSize(361, 187));
  QCOMPARE(form.pos(), QPoint(366, 229));
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// The series' progress lies in the corner under the mode buttons, which no
// control uses, and is hidden until a series runs.
void MainFormLayout::progressBarTakesNoControlsSpace() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const SeriesProgressBar* bar = form.controls().SeriesProgress;
  QCOMPARE(bar->parentWidget(), &form);
  QCOMPARE(bar->geometry(), QRect(262, 172, 87, 13));
  QVERIFY(form.rect().contains(bar->geometry()));
  QVERIFY(!bar->isVisible());
  for (const QWidget* control : form.findChildren<QWidget*>()) {
    // Not the list's drop-down and the like: they are windows of their own.
    if (control == bar || bar->isAncestorOf(control) || control->window() != &form) continue;
    const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
    QVERIFY2(!place.intersects(bar->geometry()), control->metaObject()->className());
  }
  // The longest count fits, with room for the frame.
  QVERIFY(QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("9999 / 9999")) <= bar->width() - 8);
}

void MainFormLayout::startsWithStopPressedAndDefaults() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  const Ui::MainForm& ui = form.controls();
  QVERIFY(ui.StopGenBtn->isChecked());
  QVERIFY(!ui.SingleGenBtn->isChecked());
  QVERIFY(!ui.ContGenBtn->isChecked());
  QVERIFY(!ui.SeriesGenBtn->isChecked());
  QVERIFY(ui.ModeButtons->exclusive());
  QCOMPARE(ui.ModeButtons->buttons().size(), 4);
  QVERIFY(!ui.DTRCheckBox->isChecked());
  QVERIFY(!ui.RTSCheckBox->isChecked());
  QCOMPARE(ui.BaudEdit->positionsText(), std::string("00001"));
  QCOMPARE(ui.SeriesEdit->text(), QStringLiteral("1"));
  QCOMPARE(ui.SeriesUpDown->position(), 1);
  QCOMPARE(ui.SeriesEdit->maxLength(), 4);
  QCOMPARE(talmir::generator::GenMode.load(), talmir::generator::gmIdle);
  QCOMPARE(talmir::generator::Pattern.load(), std::uint8_t{0x55});
  QVERIFY(!window.program.frozen());
}

void MainFormLayout::cellsShowTheDefaultPatternGlyphs() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  const Ui::MainForm& ui = form.controls();
  const GlyphList glyphs;
  const CellImage* cells[] = {ui.StartBit, ui.Bit0, ui.Bit1, ui.Bit2, ui.Bit3,
                              ui.Bit4,     ui.Bit5, ui.Bit6, ui.Bit7, ui.StopBit};
  const int expected[] = {2, 1, 2, 1, 2, 1, 2, 1, 2, 1};
  for (int i = 0; i < 10; ++i) {
    QVERIFY2(CellPicture(cells[i]) == glyphs.glyph(expected[i]).toImage(),
             qPrintable(cells[i]->objectName()));
  }
}

void MainFormLayout::glyphsHaveTheirLinePixels_data() {
  QTest::addColumn<int>("glyph");
  QTest::addColumn<int>("linePixels");
  QTest::newRow("Low") << 0 << 46;
  QTest::newRow("Rising") << 1 << 65;
  QTest::newRow("Falling") << 2 << 65;
  QTest::newRow("High") << 3 << 46;
}

void MainFormLayout::glyphsHaveTheirLinePixels() {
  QFETCH(int, glyph);
  QFETCH(int, linePixels);
  const GlyphList glyphs;
  const QImage image = glyphs.glyph(glyph).toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(image.size(), QSize(16, 16));
  int black = 0;
  int clear = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 255 && qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0) ++black;
      if (qAlpha(pixel) == 0) ++clear;
    }
  }
  QCOMPARE(black, linePixels);
  QCOMPARE(clear, 256 - linePixels);
}

void MainFormLayout::readoutUsesTheLocaleSeparator_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("readout");
  QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia)
                           << QStringLiteral("57600,000 Гц / 0,087 мс");
  QTest::newRow("C") << QLocale::c() << QStringLiteral("57600.000 Гц / 0.087 мс");
}

void MainFormLayout::readoutUsesTheLocaleSeparator() {
  QFETCH(QLocale, locale);
  QFETCH(QString, readout);
  FakePortsInstalled state;
  const QLocale before;
  QLocale::setDefault(locale);
  ProgramWindow window;
  TMainForm& form = window.form;
  QLocale::setDefault(before);
  QCOMPARE(form.controls().BaudLabel->text(), readout);
}

void MainFormLayout::portListHoldsThePortsThatOpen() {
  FakePortsInstalled state;
  talmir::testsupport::FakePorts::Device third;
  third.description = "/dev/pts/3";
  talmir::testsupport::FakePorts::Device twelfth;
  twelfth.description = "/dev/ttyUSB0 - FT232R USB UART";
  state.ports.addPort("COM12", twelfth);
  state.ports.addPort("COM3", third);
  state.ports.addPort("COM5");
  state.ports.holdElsewhere("COM5", true);
  ProgramWindow window;
  TMainForm& form = window.form;
  const QComboBox* list = form.controls().GenPort;
  QCOMPARE(list->count(), 2);
  QCOMPARE(list->itemText(0), QStringLiteral("COM3"));
  QCOMPARE(list->itemText(1), QStringLiteral("COM12"));
  QCOMPARE(list->currentIndex(), 0);
  QCOMPARE(list->currentText(), QStringLiteral("COM3"));
  QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/pts/3"));
  QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0 - FT232R USB UART"));
  QCOMPARE(list->toolTip(), QStringLiteral("/dev/pts/3"));
}

void MainFormLayout::noPortOpensAtStart() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  const QComboBox* list = form.controls().GenPort;
  QCOMPARE(list->count(), 0);
  QCOMPARE(list->currentIndex(), -1);
  QCOMPARE(list->currentText(), QString());
  QCOMPARE(talmir::serial::PortHandle.load(), talmir::platform::kNoHandle);
}

void MainFormLayout::captionsFitTheirControls_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<QLocale>("locale");
  QTest::newRow("Russian") << Language::Russian << QLocale(QLocale::Russian, QLocale::Russia);
  QTest::newRow("English") << Language::English << QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// The widest read-out the window can show, in the label's font.
static int widestReadout(const QLabel& label, const talmir::line::ReadoutUnits& units) {
  const QFontMetrics metrics(label.font());
  const std::string separator = QLocale().decimalPoint().toStdString();
  int widest = 0;
  for (int divisor = 1; divisor <= 65535; ++divisor) {
    for (int pulses = 1; pulses <= 5; ++pulses) {
      const std::string text = talmir::line::ReadoutText(divisor, pulses, separator, units);
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    }
  }
  return widest;
}

void MainFormLayout::captionsFitTheirControls() {
  QFETCH(Language, language);
  QFETCH(QLocale, locale);
  FakePortsInstalled state;
  state.ports.addPort("COM16");
  const Translation translation(language);
  QLocale::setDefault(locale);
  ProgramWindow window;
  TMainForm& form = window.form;
  const Ui::MainForm& ui = form.controls();
  // Every read-out fits, not only the first: the longest numbers included.
  QVERIFY(widestReadout(*ui.BaudLabel, form.windows().readoutUnits()) <= ui.BaudLabel->width());
  QLocale::setDefault(QLocale::c());
  // The captions that take their own width end before the control they name.
  const std::pair<QLabel*, QWidget*> named[] = {{ui.Label12, ui.GenPort},
                                                {ui.Label3, ui.BaudEdit},
                                                {ui.Label4, ui.SeriesEdit},
                                                {ui.Label2, ui.StartBit}};
  for (const auto& [label, control] : named) {
    QVERIFY2(label->geometry().right() < control->x(), qPrintable(label->objectName()));
  }
  for (QLabel* label : {ui.BaudLabel, ui.Label2, ui.Label3, ui.Label12, ui.Label4}) {
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->objectName()));
    QVERIFY2(metrics.height() <= label->height(), qPrintable(label->objectName()));
  }
  for (QAbstractButton* button : ui.ModeButtons->buttons()) {
    const QFontMetrics metrics(button->font());
    QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(),
             qPrintable(button->objectName()));
  }
  for (QCheckBox* box : {ui.DTRCheckBox, ui.RTSCheckBox}) {
    QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
  }
  const QFontMetrics divisorMetrics(ui.BaudEdit->font());
  QVERIFY(divisorMetrics.horizontalAdvance(ui.BaudEdit->displayText()) + 6 <= ui.BaudEdit->width());
  const QFontMetrics portMetrics(ui.GenPort->font());
  QVERIFY(portMetrics.horizontalAdvance(QStringLiteral("COM16")) + 24 <= ui.GenPort->width());
}

void MainFormLayout::rulerNumbersStandUnderTheirCells() {
  FakePortsInstalled state;
  ProgramWindow window;
  TMainForm& form = window.form;
  const Ui::MainForm& ui = form.controls();
  const CellImage* cells[] = {ui.StartBit, ui.Bit0, ui.Bit1, ui.Bit2, ui.Bit3,
                              ui.Bit4,     ui.Bit5, ui.Bit6, ui.Bit7, ui.StopBit};
  QCOMPARE(ui.Label1->text().split(u' ', Qt::SkipEmptyParts).size(), 10);
  for (int i = 0; i < 10; ++i) {
    const int cellCentre = cells[i]->x() + cells[i]->width() / 2;
    QCOMPARE(ui.Label1->x() + RulerLabel::centreOf(i), cellCentre);
  }
}

QTEST_MAIN(MainFormLayout)
#include "tst_main_form_layout.moc"
