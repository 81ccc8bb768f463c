// The program itself, on a virtual X display with and without a window
// manager, on a port mapped to a pseudo-terminal, ended by a signal as a
// logout, kill or Ctrl-C ends it, or closed by the window manager, while the
// user is in the middle of something: a stream running, the frequency dialog
// or an error box up, a single frame waiting for its byte to leave. Each
// time it closes as its close box closes it, with status 0, the port's
// settings as they were before and its lock file gone (ProgramSession keeps
// the lock files in a folder of the test's own).

#include <signal.h>

#include <QTest>

#include "tests/support/main_form_points.h"
#include "tests/support/program_session.h"
#include "tests/support/pty_pair.h"

using talmir::testsupport::kReadout;
using talmir::testsupport::kSingleButton;
using talmir::testsupport::kStreamButton;
using talmir::testsupport::ProgramSession;
using talmir::testsupport::PtyPair;
using talmir::testsupport::TermiosState;

namespace {

constexpr int kDeadlineMs = 30000;

const QString kErrorBox = QStringLiteral("^Ошибка$");
const QString kFrequencyDialog = QStringLiteral("^Частота$");

void AddManagerRows(const char* name, int signal) {
  QTest::addRow("%s", name) << false << signal;
  QTest::addRow("%s, managed", name) << true << signal;
}

void AddSignalRows() {
  QTest::addColumn<bool>("manager");
  QTest::addColumn<int>("signal");
  AddManagerRows("Terminated", SIGTERM);
  AddManagerRows("HungUp", SIGHUP);
  AddManagerRows("Interrupted", SIGINT);
}

QString PortsFor(const PtyPair& pty) { return QStringLiteral("COM1=") + QString::fromStdString(pty.slavePath()); }

}  // namespace

class TalmirSignals : public QObject {
  Q_OBJECT

 private slots:
  void signalDuringStreamClosesAsTheCloseBoxDoes_data() { AddSignalRows(); }
  void signalDuringStreamClosesAsTheCloseBoxDoes() { signalEndsTheStream(false); }
  void signalUnderTheFrequencyDialogEndsTheProgram_data() { AddSignalRows(); }
  void signalUnderTheFrequencyDialogEndsTheProgram() { signalEndsTheStream(true); }
  void signalUnderTheErrorBoxEndsTheProgram_data() { AddSignalRows(); }
  void signalUnderTheErrorBoxEndsTheProgram();
  void managersCloseUnderTheErrorBoxClosesOnceAnswered_data();
  void managersCloseUnderTheErrorBoxClosesOnceAnswered();
  void closeDuringAWaitingSingleFrameEndsTheProgram_data();
  void closeDuringAWaitingSingleFrameEndsTheProgram();

 private:
  void signalEndsTheStream(bool underTheDialog);
};

void TalmirSignals::signalEndsTheStream(bool underTheDialog) {
  QFETCH(bool, manager);
  QFETCH(int, signal);
  PtyPair pty;
  // Settings the program's raw port differs from in every respect it sets.
  pty.cookSlave(1200, false);
  pty.releaseSlave();
  const TermiosState before = pty.termiosState();
  ProgramSession session({manager, PortsFor(pty)});
  QVERIFY2(session.ready(), qPrintable(session.error()));
  QVERIFY(session.clickUntil(session.window(), kStreamButton.x(), kStreamButton.y(),
                             [&] { return !session.lockFiles().isEmpty(); }));

  // The stream runs: frames of the first pattern on the line, the port's
  // lock in the program's lock folder.
  const std::vector<std::uint8_t> received = pty.readMaster(64);
  QCOMPARE(received.size(), std::size_t{64});
  QCOMPARE(received.front(), std::uint8_t{0x55});
  QCOMPARE(session.lockFiles().size(), 1);
  if (underTheDialog) {
    // The panel takes input while a stream runs, so the read-out opens the
    // dialog over it.
    QVERIFY(session.click(session.window(), kReadout.x(), kReadout.y()));
    QVERIFY2(session.findWindow(kFrequencyDialog).has_value(), "the dialog did not show");
  }

  QVERIFY(session.signal(signal));
  QVERIFY2(session.waitForEnd(kDeadlineMs), "the program did not end");
  QVERIFY(session.endedCleanly());
  QVERIFY(pty.termiosState() == before);
  QCOMPARE(session.lockFiles(), QStringList());
}

// The test keeps the slave open, so the program finds the port held by
// another program and says so in a box; the signal comes while it shows.
void TalmirSignals::signalUnderTheErrorBoxEndsTheProgram() {
  QFETCH(bool, manager);
  QFETCH(int, signal);
  const PtyPair pty;
  const TermiosState before = pty.termiosState();
  ProgramSession session({manager, PortsFor(pty)});
  QVERIFY2(session.ready(), qPrintable(session.error()));
  QVERIFY(session.clickUntil(session.window(), kStreamButton.x(), kStreamButton.y(),
                             [&] { return session.windowNow(kErrorBox).has_value(); }));

  QVERIFY(session.signal(signal));
  QVERIFY2(session.waitForEnd(kDeadlineMs), "the program did not end");
  QVERIFY(session.endedCleanly());
  QVERIFY(pty.termiosState() == before);
  QCOMPARE(session.lockFiles(), QStringList());
}

void TalmirSignals::managersCloseUnderTheErrorBoxClosesOnceAnswered_data() {
  QTest::addColumn<bool>("manager");
  QTest::newRow("bare") << false;
  QTest::newRow("managed") << true;
}

// The close reaches the program before the answer does (one X connection,
// in order); the program ends only once the box has been answered.
void TalmirSignals::managersCloseUnderTheErrorBoxClosesOnceAnswered() {
  QFETCH(bool, manager);
  const PtyPair pty;
  ProgramSession session({manager, PortsFor(pty)});
  QVERIFY2(session.ready(), qPrintable(session.error()));
  QVERIFY(session.clickUntil(session.window(), kStreamButton.x(), kStreamButton.y(),
                             [&] { return session.windowNow(kErrorBox).has_value(); }));
  const std::optional<QString> box = session.findWindow(kErrorBox);
  QVERIFY2(box.has_value(), "the box did not show");

  QVERIFY(session.sendClose(session.window()));
  QVERIFY2(session.findWindow(kErrorBox).has_value(), "the box went without an answer");
  QVERIFY(session.key(*box, {QStringLiteral("Return")}));
  QVERIFY2(session.waitForEnd(kDeadlineMs), "the window stayed open");
  QVERIFY(session.endedCleanly());
  QCOMPARE(session.lockFiles(), QStringList());
}

void TalmirSignals::closeDuringAWaitingSingleFrameEndsTheProgram_data() {
  QTest::addColumn<bool>("manager");
  QTest::addColumn<int>("signal");  // 0: the window manager's close
  AddManagerRows("ManagersClose", 0);
  AddManagerRows("Terminated", SIGTERM);
}

// The line's output is stopped, so the single frame's byte never leaves and
// the frame waits its whole bound, after which a box would say the port does
// not send. A close during the wait ends it: no box, the program ends.
void TalmirSignals::closeDuringAWaitingSingleFrameEndsTheProgram() {
  QFETCH(bool, manager);
  QFETCH(int, signal);
  PtyPair pty;
  pty.cookSlave(1200, false);
  pty.stopOutput();
  pty.releaseSlave();
  const TermiosState before = pty.termiosState();
  ProgramSession session({manager, PortsFor(pty)});
  QVERIFY2(session.ready(), qPrintable(session.error()));
  // The rate set (divisor 1) is the last step before the byte is handed over.
  QVERIFY(session.clickUntil(session.window(), kSingleButton.x(), kSingleButton.y(),
                             [&] { return pty.masterBaud() == 115200U; }));
  QCOMPARE(session.lockFiles().size(), 1);

  QVERIFY(signal == 0 ? session.sendClose(session.window()) : session.signal(signal));
  QVERIFY2(session.waitForEnd(kDeadlineMs), "the program did not end");
  QVERIFY(session.endedCleanly());
  QVERIFY(pty.termiosState() == before);
  QCOMPARE(session.lockFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TalmirSignals)
#include "tst_talmir_signals.moc"
