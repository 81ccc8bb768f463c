// The program itself, on a virtual X display, streaming on a port mapped to
// a pseudo-terminal, ended by a signal as a logout, kill or Ctrl-C ends it:
// it closes as its close box closes it, with status 0, the port's settings
// as they were before and its lock file gone. The program keeps its lock
// files in a folder of this test's own, bound over /run/lock in a mount
// namespace of the program's own.

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "tests/support/pty_pair.h"

namespace {

constexpr int kDeadlineMs = 30000;

// The centre of the Непрерывно button, in the window (main_form.ui).
constexpr int kStreamButtonX = 262 + 87 / 2;
constexpr int kStreamButtonY = 100 + 22 / 2;

// An X server of the test's own, on the first free display.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    server_.start(QStringLiteral(XVFB),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QByteArray number;
    while (!number.endsWith('\n') && server_.waitForReadyRead(kDeadlineMs)) number += server_.readAll();
    if (number.endsWith('\n')) name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
  }
  ~VirtualDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(kDeadlineMs)) server_.kill();
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":99"; empty when the server did not start.
  const QString& name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

// Runs xdotool on `display` to its end; its output, or nothing when it failed.
std::optional<QByteArray> XdoTool(const QString& display, const QStringList& args) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral(XDOTOOL), args);
  if (!tool.waitForFinished(kDeadlineMs)) {
    tool.kill();
    tool.waitForFinished();
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return tool.readAllStandardOutput();
}

QStringList LockFiles(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

class TalmirSignals : public QObject {
  Q_OBJECT

 private slots:
  void signalDuringStreamClosesAsTheCloseBoxDoes_data();
  void signalDuringStreamClosesAsTheCloseBoxDoes();
};

void TalmirSignals::signalDuringStreamClosesAsTheCloseBoxDoes_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("Terminated") << SIGTERM;
  QTest::newRow("HungUp") << SIGHUP;
  QTest::newRow("Interrupted") << SIGINT;
}

void TalmirSignals::signalDuringStreamClosesAsTheCloseBoxDoes() {
  QFETCH(int, signal);
  talmir::testsupport::PtyPair pty;
  // Settings the program's raw port differs from in every respect it sets.
  pty.cookSlave(1200, false);
  pty.releaseSlave();
  const talmir::testsupport::TermiosState before = pty.termiosState();
  QTemporaryDir lockFolder;
  QVERIFY(lockFolder.isValid());
  const VirtualDisplay display;
  QVERIFY2(!display.name().isEmpty(), "the X server did not start");

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display.name());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("TALMIR_PORTS"), QStringLiteral("COM1=") + QString::fromStdString(pty.slavePath()));
  // Under the address sanitizer: the X connection's libraries keep their
  // caches for the life of the process.
  env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" PROGRAM_LSAN_SUPPRESSIONS));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // unshare and sh exec what follows them, so the program keeps the pid
  // the signal goes to. Root needs no user namespace for the mount.
  QStringList unshare;
  if (::geteuid() != 0) unshare << QStringLiteral("--user") << QStringLiteral("--map-root-user");
  unshare << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
          << QStringLiteral("sh") << QStringLiteral("-c")
          << QStringLiteral("mount --bind \"$0\" /run/lock && exec \"$1\"") << lockFolder.path()
          << QStringLiteral(TALMIR_PROGRAM);
  program.start(QStringLiteral(UNSHARE), unshare);
  QVERIFY(program.waitForStarted(kDeadlineMs));

  const std::optional<QByteArray> window =
      XdoTool(display.name(), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("^Talmir V1.0$")});
  QVERIFY2(window.has_value(), "the window did not show");
  const QString windowId = QString::fromLatin1(window->split('\n').constFirst());
  QVERIFY(XdoTool(display.name(), {QStringLiteral("mousemove"), QStringLiteral("--window"), windowId,
                                   QString::number(kStreamButtonX), QString::number(kStreamButtonY),
                                   QStringLiteral("click"), QStringLiteral("1")})
              .has_value());

  // The stream runs: frames of the first pattern on the line, the port's
  // lock in the program's lock folder.
  const std::vector<std::uint8_t> received = pty.readMaster(64);
  QCOMPARE(received.size(), std::size_t{64});
  QCOMPARE(received.front(), std::uint8_t{0x55});
  QCOMPARE(LockFiles(lockFolder.path()).size(), 1);

  QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
  QVERIFY2(program.waitForFinished(kDeadlineMs), "the program did not end");
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  QVERIFY(pty.termiosState() == before);
  QCOMPARE(LockFiles(lockFolder.path()), QStringList());
}

QTEST_GUILESS_MAIN(TalmirSignals)
#include "tst_talmir_signals.moc"
