// The divisor field's text contract: five positions read left to right,
// writes right-aligned with signs kept, and a change signal that comes at
// once, nested inside the write, and only when what the field shows changed.

#include <QSignalSpy>
#include <QTest>

#include "Main/divisor_edit.h"

class DivisorEditContract : public QObject {
  Q_OBJECT

 private slots:
  void writeThenRead_data();
  void writeThenRead();
  void shownPositionsRead_data();
  void shownPositionsRead();
  void sameTextChangesNothing();
  void changeArrivesInsideTheWrite();
  void userEditSignalsOnce();
};

void DivisorEditContract::writeThenRead_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("read");
  QTest::newRow("FiveDigits") << "00001" << " 0  0  0  0  1" << "00001";
  QTest::newRow("ShortIsRightAligned") << "12" << " _  _  _  1  2" << "12";
  QTest::newRow("MinusKept") << "-9999" << " -  9  9  9  9" << "-9999";
  QTest::newRow("MinusWithZeros") << "-0005" << " -  0  0  0  5" << "-0005";
  QTest::newRow("AboveTop") << "75535" << " 7  5  5  3  5" << "75535";
  QTest::newRow("Empty") << "" << " _  _  _  _  _" << "";
}

void DivisorEditContract::writeThenRead() {
  QFETCH(QString, written);
  QFETCH(QString, shown);
  QFETCH(QString, read);
  DivisorEdit edit;
  edit.setPositionsText(written.toStdString());
  QCOMPARE(edit.displayText(), shown);
  QCOMPARE(QString::fromStdString(edit.positionsText()), read);
}

void DivisorEditContract::shownPositionsRead_data() {
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("read");
  QTest::newRow("GapInsideReadsAsSpace") << " 1  2  _  3  4" << "12 34";
  QTest::newRow("EmptyUnitsReadsAsSpace") << " 0  1  2  3  _" << "0123 ";
  QTest::newRow("LeadingEmptyLeftOut") << " _  1  2  3  4" << "1234";
  QTest::newRow("LeadingAndInsideGaps") << " _  _  5  _  6" << "5 6";
}

void DivisorEditContract::shownPositionsRead() {
  QFETCH(QString, shown);
  QFETCH(QString, read);
  DivisorEdit edit;
  edit.setText(shown);
  QCOMPARE(edit.displayText(), shown);
  QCOMPARE(QString::fromStdString(edit.positionsText()), read);
}

void DivisorEditContract::sameTextChangesNothing() {
  DivisorEdit edit;
  edit.setPositionsText("00042");
  QSignalSpy changes(&edit, &DivisorEdit::changed);
  edit.setPositionsText("00042");
  QCOMPARE(changes.count(), 0);
  edit.setPositionsText("42");
  QCOMPARE(changes.count(), 1);
  edit.setPositionsText("42");
  QCOMPARE(changes.count(), 1);
}

void DivisorEditContract::changeArrivesInsideTheWrite() {
  DivisorEdit edit;
  edit.setPositionsText("00001");
  QStringList seen;
  // Like the divisor editor: a value out of range is written over at once.
  connect(&edit, &DivisorEdit::changed, &edit, [&] {
    seen << QString::fromStdString(edit.positionsText());
    if (edit.positionsText() == "-9999") edit.setPositionsText("00001");
  });
  edit.setPositionsText("-9999");
  seen << QStringLiteral("returned");
  QCOMPARE(seen, (QStringList{"-9999", "00001", "returned"}));
  QCOMPARE(edit.positionsText(), std::string("00001"));
}

void DivisorEditContract::userEditSignalsOnce() {
  DivisorEdit edit;
  edit.setPositionsText("00001");
  edit.show();
  QVERIFY(QTest::qWaitForWindowExposed(&edit));
  QSignalSpy changes(&edit, &DivisorEdit::changed);
  edit.setCursorPosition(10);
  QTest::keyClick(&edit, Qt::Key_7);
  QCOMPARE(changes.count(), 1);
  QCOMPARE(edit.positionsText(), std::string("00071"));
  QTest::keyClick(&edit, Qt::Key_Minus);
  QCOMPARE(changes.count(), 1);
  QCOMPARE(edit.positionsText(), std::string("00071"));
}

QTEST_MAIN(DivisorEditContract)
#include "tst_divisor_edit.moc"
