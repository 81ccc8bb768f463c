// The program itself, started as the user starts it, on a virtual X display:
// it opens its window with a port mapped to a pseudo-terminal, saves a
// picture of the window, closes it and ends with status 0.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/pty_pair.h"

class TalmirProgram : public QObject {
  Q_OBJECT

 private slots:
  void startsShowsItsWindowAndEnds();
};

void TalmirProgram::startsShowsItsWindowAndEnds() {
  const talmir::testsupport::PtyPair pty;
  const QString slave = QString::fromStdString(pty.slavePath());
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString picture = dir.filePath(QStringLiteral("window.png"));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TALMIR_PORTS"), QStringLiteral("COM2=") + slave);
  env.insert(QStringLiteral("TALMIR_SCREENSHOT"), picture);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Under the address sanitizer: the X connection's libraries keep their
  // caches for the life of the process.
  env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" PROGRAM_LSAN_SUPPRESSIONS));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(XVFB_RUN),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                 QStringLiteral(TALMIR_PROGRAM)});
  QVERIFY2(program.waitForFinished(120000), "the program did not end");
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());

  const QImage window(picture);
  QCOMPARE(window.size(), QSize(361, 187));
  // Something is drawn: the picture is not one flat colour.
  const QRgb corner = window.pixel(0, 0);
  bool drawn = false;
  for (int y = 0; y < window.height() && !drawn; ++y) {
    for (int x = 0; x < window.width() && !drawn; ++x) drawn = window.pixel(x, y) != corner;
  }
  QVERIFY(drawn);
}

QTEST_GUILESS_MAIN(TalmirProgram)
#include "tst_talmir_program.moc"
