// The window's icon is the drawn one: its compiled-in pixels are the 64 px
// PNG drawn from the SVG, pixel for pixel, as the toolkit reads it.

#include <QImage>
#include <QTest>

#include "Main/window_icon.h"

class WindowIconTest : public QObject {
  Q_OBJECT

 private slots:
  void isTheDrawnIconPixelForPixel() {
    const QImage shown = WindowIcon();
    QCOMPARE(shown.size(), QSize(64, 64));
    QImage drawn(QStringLiteral(TALMIR_WINDOW_ICON_PNG));
    QVERIFY(!drawn.isNull());
    drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The icon has see-through, half-covered and covered pixels: a wrong
    // byte order or premultiplication shows in one of them.
    int partial = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        QCOMPARE(QString::number(shown.pixel(x, y), 16), QString::number(drawn.pixel(x, y), 16));
        const int alpha = qAlpha(drawn.pixel(x, y));
        if (alpha > 0 && alpha < 255) ++partial;
      }
    }
    QVERIFY(partial > 0);
  }
};

QTEST_GUILESS_MAIN(WindowIconTest)
#include "tst_window_icon.moc"
