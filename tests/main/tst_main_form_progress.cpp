// The progress of a series on the window, the port a pseudo-terminal at 9600
// baud: shown while the series runs, its count rising and never ahead of the
// line, gone when the series ends, and where the line stopped after Stop;
// on the simulated UART, still while flow control holds the line.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <memory>

#include "Main/main_form.h"
#include "Main/series_progress_bar.h"
#include "generator/gen_state.h"
#include "tests/main/window_test_support.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_uart.h"

namespace gen = talmir::generator;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;

namespace {

// 9600 baud: 960 frames a second, so a series of 1000 lasts about a second.
constexpr const char* kDivisor = "00012";
constexpr int kFramesPerSecond = 960;
constexpr int kSeries = 1000;

// Shows the window, its ports as the installed layer has them, set for series
// at 9600; false when it could not be shown.
bool ShowForSeries(TMainForm& form) {
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  form.controls().BaudEdit->setPositionsText(kDivisor);
  return true;
}

// A shown window whose COM3 is a pseudo-terminal, set for series at 9600.
struct SeriesForm {
  SeriesForm()
      : env(mapItem("COM3", com3.slavePath())),
        window(std::make_unique<ProgramWindow>()),
        exposed(ShowForSeries(window->form)) {}
  ~SeriesForm() { window.reset(); }
  const Ui::MainForm& ui() const { return window->form.controls(); }
  SeriesProgressBar* bar() const { return ui().SeriesProgress; }

  // Starts a series of `frames`; the clock runs from just before the click,
  // so no frame can have left before it.
  QElapsedTimer start(int frames) const {
    ui().SeriesEdit->selectAll();
    QTest::keyClicks(ui().SeriesEdit, QString::number(frames));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(ui().SeriesGenBtn, Qt::LeftButton);
    return clock;
  }
  // The frames the line can have finished since `clock` started.
  static qint64 framesBy(const QElapsedTimer& clock) { return clock.elapsed() * kFramesPerSecond / 1000; }
  // No timer of the bar runs: an idle window costs nothing.
  bool barIdle() const {
    const auto timers = bar()->findChildren<QTimer*>();
    return std::none_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
  }

  PtyPair com3;
  PortsEnv env;
  std::unique_ptr<ProgramWindow> window;
  bool exposed = false;
};

}  // namespace

class MainFormProgress : public QObject {
  Q_OBJECT

 private slots:
  void countRisesNeverAheadOfTheLine();
  void goesOnceTheSeriesHasEnded();
  void stoppedHalfWayShowsWhereItStopped();
  void nextSeriesStartsFromNothing();
  void heldUartLineHoldsTheCount();
  void shownTooltipFollowsTheBar();
};

void MainFormProgress::countRisesNeverAheadOfTheLine() {
  SeriesForm series;
  QVERIFY(series.exposed);
  QVERIFY(!series.bar()->isVisible());
  QVERIFY(series.barIdle());
  const QElapsedTimer clock = series.start(kSeries);
  std::size_t received = 0;
  QList<int> counts;
  while (!series.ui().StopGenBtn->isChecked() && clock.elapsed() < 20000) {
    QTest::qWait(20);
    if (!series.bar()->isVisible()) continue;
    const int count = series.bar()->value();
    // Read after the count: the far end can only have more by now.
    received += series.com3.readMaster(kSeries - received, std::chrono::milliseconds(5)).size();
    const qint64 bound = SeriesForm::framesBy(clock);
    QCOMPARE(series.bar()->maximum(), kSeries);
    QVERIFY2(count <= static_cast<int>(received),
             qPrintable(QStringLiteral("%1 > %2 received").arg(count).arg(received)));
    QVERIFY2(count <= bound, qPrintable(QStringLiteral("%1 > %2 by the clock").arg(count).arg(bound)));
    QCOMPARE(series.bar()->text(), QStringLiteral("%1 / %2").arg(count).arg(kSeries));
    const QString tip = series.bar()->toolTip();
    QVERIFY2(tip.startsWith(QStringLiteral("Кадров на линии: %1 из %2\n").arg(count).arg(kSeries)),
             qPrintable(tip));
    // A second's series has at most two seconds left, rounded up.
    QVERIFY2(QRegularExpression(QStringLiteral("Осталось: 0:00:0[0-2]$")).match(tip).hasMatch(),
             qPrintable(tip));
    if (counts.isEmpty() || counts.back() != count) {
      QVERIFY2(counts.isEmpty() || count > counts.back(), "the count went back");
      counts << count;
    }
  }
  QVERIFY(series.ui().StopGenBtn->isChecked());
  QVERIFY2(counts.size() >= 3, "the count did not rise while the series ran");
  QVERIFY(counts.front() < kSeries / 2);
}

void MainFormProgress::goesOnceTheSeriesHasEnded() {
  SeriesForm series;
  QVERIFY(series.exposed);
  series.start(kSeries / 2);
  QTRY_VERIFY(series.bar()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(series.ui().StopGenBtn->isChecked(), 20000);
  QCOMPARE(series.com3.readMaster(kSeries / 2).size(), std::size_t{kSeries / 2});
  // At the next look, well before a stopped series' count would go.
  QTRY_VERIFY_WITH_TIMEOUT(!series.bar()->isVisible(), SeriesProgressBar::kStoppedHold.count() / 2);
  QVERIFY(series.barIdle());
}

void MainFormProgress::stoppedHalfWayShowsWhereItStopped() {
  SeriesForm series;
  QVERIFY(series.exposed);
  const QElapsedTimer clock = series.start(kSeries);
  QTRY_VERIFY(series.bar()->isVisible() && series.bar()->value() > 0);
  const int before = series.bar()->value();
  QTest::mouseClick(series.ui().StopGenBtn, Qt::LeftButton);
  const qint64 bound = SeriesForm::framesBy(clock);
  QCOMPARE(gen::GenMode.load(), gen::gmIdle);
  // The bar has looked again since Stop: what it shows now is where the line stopped.
  QTest::qWait(static_cast<int>(SeriesProgressBar::kPollPeriod.count()) * 3);
  QVERIFY(series.bar()->isVisible());
  const int stopped = series.bar()->value();
  QVERIFY2(stopped >= before && stopped <= bound && stopped < kSeries,
           qPrintable(QStringLiteral("%1 before, %2 at Stop, %3 by the clock")
                          .arg(before).arg(stopped).arg(bound)));
  QCOMPARE(series.bar()->toolTip(),
           QStringLiteral("Серия остановлена: %1 из %2 кадров на линии").arg(stopped).arg(kSeries));
  QVERIFY(!series.bar()->findChildren<QTimer*>().isEmpty());
  QTest::qWait(static_cast<int>(SeriesProgressBar::kPollPeriod.count()) * 2);
  QCOMPARE(series.bar()->value(), stopped);
  QTRY_VERIFY_WITH_TIMEOUT(!series.bar()->isVisible(), SeriesProgressBar::kStoppedHold.count() * 3);
  QVERIFY(series.barIdle());
}

void MainFormProgress::nextSeriesStartsFromNothing() {
  SeriesForm series;
  QVERIFY(series.exposed);
  series.start(kSeries);
  QTRY_VERIFY(series.bar()->isVisible() && series.bar()->value() > 0);
  QTest::mouseClick(series.ui().StopGenBtn, Qt::LeftButton);
  QTest::qWait(static_cast<int>(SeriesProgressBar::kPollPeriod.count()) * 3);
  QVERIFY(series.bar()->isVisible());
  // The stopped count goes with the next start; the new one counts from its own start.
  const QElapsedTimer clock = series.start(kSeries);
  QVERIFY(!series.bar()->isVisible());
  QTRY_VERIFY(series.bar()->isVisible());
  const int count = series.bar()->value();
  QVERIFY2(count <= SeriesForm::framesBy(clock), qPrintable(QString::number(count)));
  QTest::mouseClick(series.ui().StopGenBtn, Qt::LeftButton);
}

// The driver's queue holds the count where the line is: the clock alone
// would have it rise while nothing leaves.
void MainFormProgress::heldUartLineHoldsTheCount() {
  talmir::testsupport::SimUart uart;
  const talmir::testsupport::ProgramState state{&uart};
  QVERIFY(uart.addPort("COM3", talmir::testsupport::Profile::uart16550()));
  ProgramWindow window;
  QVERIFY(ShowForSeries(window.form));
  const Ui::MainForm& ui = window.form.controls();
  ui.SeriesEdit->setText(QString::number(kSeries));
  QTest::mouseClick(ui.SeriesGenBtn, Qt::LeftButton);
  QTRY_VERIFY(ui.SeriesProgress->isVisible() && ui.SeriesProgress->value() > 100);
  uart.holdLine("COM3", true);
  // The FIFO drains within its 16 frames, and the bar looks again.
  QTest::qWait(static_cast<int>(SeriesProgressBar::kPollPeriod.count()) * 3);
  const int held = ui.SeriesProgress->value();
  QTest::qWait(static_cast<int>(SeriesProgressBar::kPollPeriod.count()) * 3);
  QCOMPARE(ui.SeriesProgress->value(), held);
  QVERIFY(held < kSeries);
  QVERIFY2(static_cast<std::size_t>(held) <= uart.take("COM3").frames.size(), qPrintable(QString::number(held)));
  uart.holdLine("COM3", false);
  QTRY_VERIFY_WITH_TIMEOUT(ui.StopGenBtn->isChecked(), 20000);
  QTRY_VERIFY(!ui.SeriesProgress->isVisible());
}

// The tooltip, once up, reads as the bar does at every count, not as it did
// when it came up.
void MainFormProgress::shownTooltipFollowsTheBar() {
  SeriesForm series;
  QVERIFY(series.exposed);
  const QElapsedTimer clock = series.start(kSeries);
  QTRY_VERIFY_WITH_TIMEOUT(series.bar()->isVisible(), 5000);
  SeriesProgressBar* bar = series.bar();
  QToolTip::showText(bar->mapToGlobal(bar->rect().center()), bar->toolTip(), bar);
  QVERIFY(QToolTip::isVisible());
  QStringList shown{QToolTip::text()};
  while (!series.ui().StopGenBtn->isChecked() && clock.elapsed() < 20000) {
    QTest::qWait(20);
    if (!bar->isVisible() || !QToolTip::isVisible()) break;
    QCOMPARE(QToolTip::text(), bar->toolTip());
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Кадров на линии: %1 из %2\n").arg(bar->value()).arg(kSeries)),
             qPrintable(QToolTip::text()));
    if (shown.back() != QToolTip::text()) shown << QToolTip::text();
    series.com3.readMaster(kSeries, std::chrono::milliseconds(1));
  }
  QVERIFY2(shown.size() >= 3, qPrintable(shown.join(QStringLiteral(" | "))));
  QToolTip::hideText();
}

QTEST_MAIN(MainFormProgress)
#include "tst_main_form_progress.moc"
