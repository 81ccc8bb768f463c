// The texts of a series' progress: the time left readable from seconds to the
// hours of the slowest series, the count without separators in any locale,
// and the tooltip's two forms in both languages.

#include <QLocale>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "Main/progress_text.h"
#include "Main/translation.h"
#include "generator/gen_state.h"

using namespace std::chrono_literals;
using Reading = talmir::generator::SeriesProgress::Reading;

Q_DECLARE_METATYPE(std::chrono::nanoseconds)
Q_DECLARE_METATYPE(Language)

namespace {

Reading SeriesReading(bool sending, int onLine, int frames, std::chrono::nanoseconds left) {
  Reading reading;
  reading.mode = talmir::generator::gmSeries;
  reading.sending = sending;
  reading.frames = frames;
  reading.onLine = onLine;
  reading.left = left;
  return reading;
}

}  // namespace

class ProgressText : public QObject {
  Q_OBJECT

 private slots:
  void timeLeft_data();
  void timeLeft();
  void countHasNoSeparators();
  void toolTip_data();
  void toolTip();
};

void ProgressText::timeLeft_data() {
  QTest::addColumn<std::chrono::nanoseconds>("left");
  QTest::addColumn<QString>("text");
  const auto row = [](const char* name, std::chrono::nanoseconds left, const char* text) {
    QTest::newRow(name) << left << QString::fromLatin1(text);
  };
  row("None", 0ns, "0:00:00");
  row("BelowZeroAsNone", -3s, "0:00:00");
  // A frame still to go is never shown as no time at all.
  row("ANanosecond", 1ns, "0:00:01");
  row("JustBelowASecond", 999ms, "0:00:01");
  row("ASecond", 1s, "0:00:01");
  row("RoundsUpToTheMinute", 59s + 500ms, "0:01:00");
  row("9999At300Baud", 333s + 300ms, "0:05:34");
  row("AnHour", 1h, "1:00:00");
  // 9999 frames of ten bits at 115200 / 65535 = 1 baud.
  row("LongestSeries", 99990s, "27:46:30");
}

void ProgressText::timeLeft() {
  QFETCH(std::chrono::nanoseconds, left);
  QFETCH(QString, text);
  QCOMPARE(TimeLeftText(left), text);
}

void ProgressText::countHasNoSeparators() {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const QString text = FrameCountText(1234, 9999);
  QLocale::setDefault(before);
  QCOMPARE(text, QStringLiteral("1234 / 9999"));
}

void ProgressText::toolTip_data() {
  QTest::addColumn<Language>("language");
  QTest::addColumn<bool>("sending");
  QTest::addColumn<int>("onLine");
  QTest::addColumn<QString>("text");
  QTest::newRow("RunningRussian") << Language::Russian << true << 120
                                  << QStringLiteral("Кадров на линии: 120 из 9999\nОсталось: 0:05:29");
  QTest::newRow("RunningEnglish") << Language::English << true << 120
                                  << QStringLiteral("Frames on the line: 120 of 9999\nTime left: 0:05:29");
  QTest::newRow("StoppedRussian") << Language::Russian << false << 120
                                  << QStringLiteral("Серия остановлена: 120 из 9999 кадров на линии");
  QTest::newRow("StoppedEnglish") << Language::English << false << 120
                                  << QStringLiteral("Series stopped: 120 of 9999 frames on the line");
  // Ended with every frame on the line: nothing was stopped.
  QTest::newRow("EndedEnglish") << Language::English << false << 9999
                                << QStringLiteral("Frames on the line: 9999 of 9999\nTime left: 0:00:00");
}

void ProgressText::toolTip() {
  QFETCH(Language, language);
  QFETCH(bool, sending);
  QFETCH(int, onLine);
  QFETCH(QString, text);
  const Translation translation(language);
  const std::chrono::nanoseconds left = onLine == 9999 ? 0ns : 328s + 200ms;
  QCOMPARE(ProgressToolTip(SeriesReading(sending, onLine, 9999, left)), text);
}

QTEST_MAIN(ProgressText)
#include "tst_progress_text.moc"
