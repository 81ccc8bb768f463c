// The glyphs' own PBM reader: each glyph as the toolkit's image reader reads
// its source file, and the texts that are not a plain PBM refused.

#include <QImage>
#include <QTest>

#include "Main/plain_pbm.h"

namespace {

// The image as colours, whatever its format.
QImage Colours(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

}  // namespace

class PlainPbm : public QObject {
  Q_OBJECT

 private slots:
  void glyphIsReadAsTheToolkitReadsIt_data() {
    QTest::addColumn<int>("glyph");
    for (int i = 0; i < 4; ++i) QTest::addRow("Glyph%d", i) << i;
  }
  void glyphIsReadAsTheToolkitReadsIt() {
    QFETCH(int, glyph);
    const QImage ours = ReadResourcePbm(QStringLiteral(":/glyphs/glyph%1.pbm").arg(glyph));
    const QImage toolkits(QStringLiteral(TALMIR_GLYPH_DIR "/glyph%1.pbm").arg(glyph), "pbm");
    QVERIFY(!toolkits.isNull());
    QCOMPARE(ours.size(), QSize(16, 16));
    QCOMPARE(Colours(ours), Colours(toolkits));
  }

  void textIsRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("blackAt");  // x + y * width of each black pixel
    QTest::newRow("OneLine") << QByteArray("P1 2 2 1 0 0 1") << QSize(2, 2) << QList<int>{0, 3};
    QTest::newRow("CommentsAnywhere") << QByteArray("P1\n# a\n3 # b\n1\n0 1 # c\n1") << QSize(3, 1)
                                      << QList<int>{1, 2};
    QTest::newRow("BitsWithoutBlanks") << QByteArray("P1\n4 1\n1001\n") << QSize(4, 1) << QList<int>{0, 3};
    QTest::newRow("CarriageReturns") << QByteArray("P1\r\n1 2\r\n0\r\n1\r\n") << QSize(1, 2) << QList<int>{1};
  }
  void textIsRead() {
    QFETCH(QByteArray, text);
    QFETCH(QSize, size);
    QFETCH(QList<int>, blackAt);
    const QImage image = ReadPlainPbm(text);
    QCOMPARE(image.size(), size);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const bool black = blackAt.contains(x + y * size.width());
        QCOMPARE(image.pixel(x, y), black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      }
    }
  }

  void textIsRefused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("Empty") << QByteArray();
    QTest::newRow("BinaryPbm") << QByteArray("P4\n8 1\n\xff");
    QTest::newRow("NoHeight") << QByteArray("P1 2");
    QTest::newRow("TooFewPixels") << QByteArray("P1 2 2 1 0 1");
    QTest::newRow("NotABit") << QByteArray("P1 2 1 1 2");
    QTest::newRow("NoWidth") << QByteArray("P1 0 3");
    QTest::newRow("Huge") << QByteArray("P1 99999 1 1");
  }
  void textIsRefused() {
    QFETCH(QByteArray, text);
    QVERIFY(ReadPlainPbm(text).isNull());
  }

  void missingResourceIsNull() { QVERIFY(ReadResourcePbm(QStringLiteral(":/glyphs/none.pbm")).isNull()); }
};

QTEST_GUILESS_MAIN(PlainPbm)
#include "tst_plain_pbm.moc"
