// How long the program takes to end after a signal or the window manager's
// close that comes while the user is in the middle of something: the
// frequency dialog up (a stream running beneath it), an error box up, a
// single frame at divisor 65535 waiting for its byte (5.7 s on a line that
// takes it; here the pseudo-terminal's output is stopped, so it never goes).
// From the moment the request is sent to the moment the process has ended,
// as the median (and the range) of `runs` runs (5 unless given), under
// openbox on a virtual X display. The program's lock files go to a folder
// of the benchmark's own; its port is a pseudo-terminal.

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/main_form_points.h"
#include "tests/support/program_session.h"
#include "tests/support/pty_pair.h"

using talmir::testsupport::kDivisorField;
using talmir::testsupport::kReadout;
using talmir::testsupport::kSingleButton;
using talmir::testsupport::kStreamButton;
using talmir::testsupport::ProgramSession;
using talmir::testsupport::PtyPair;

namespace {

constexpr int kDeadlineMs = 30000;

enum class Scene { Dialog, ErrorBox, SingleFrame };
enum class Request { Signal, ManagersClose };

struct Case {
  const char* name;
  Scene scene;
  Request request;
  int signal;
};

// One run: the milliseconds from the request to the end, or nothing when
// the scene could not be set up or the program did not end.
std::optional<double> Run(const Case& c) {
  PtyPair pty;
  if (c.scene == Scene::SingleFrame) pty.stopOutput();
  if (c.scene != Scene::ErrorBox) pty.releaseSlave();
  ProgramSession session({true, QStringLiteral("COM1=") + QString::fromStdString(pty.slavePath())});
  if (!session.ready()) {
    std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(session.error()));
    return std::nullopt;
  }
  std::optional<QString> box;
  switch (c.scene) {
    case Scene::Dialog:
      if (!session.clickUntil(session.window(), kStreamButton.x(), kStreamButton.y(),
                              [&] { return !session.lockFiles().isEmpty(); })) {
        return std::nullopt;
      }
      if (pty.readMaster(64).size() != 64) return std::nullopt;
      if (!session.click(session.window(), kReadout.x(), kReadout.y())) return std::nullopt;
      if (!session.findWindow(QStringLiteral("^Частота$"))) return std::nullopt;
      break;
    case Scene::ErrorBox:
      if (!session.clickUntil(session.window(), kStreamButton.x(), kStreamButton.y(),
                              [&] { return session.windowNow(QStringLiteral("^Ошибка$")).has_value(); })) {
        return std::nullopt;
      }
      box = session.findWindow(QStringLiteral("^Ошибка$"));
      if (!box) return std::nullopt;
      break;
    case Scene::SingleFrame:
      if (!session.click(session.window(), kDivisorField.x(), kDivisorField.y())) return std::nullopt;
      if (!session.key(session.window(), {QStringLiteral("Home"), QStringLiteral("6"), QStringLiteral("5"),
                                          QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("5")})) {
        return std::nullopt;
      }
      // 115200 / 65535: the rate is set, the byte handed over next.
      if (!session.clickUntil(session.window(), kSingleButton.x(), kSingleButton.y(),
                              [&] { return pty.masterBaud() == 1; })) {
        std::fprintf(stderr, "%s: the rate never came to 1 baud\n", c.name);
        return std::nullopt;
      }
      break;
  }
  QElapsedTimer taken;
  taken.start();
  const bool sent = c.request == Request::Signal ? session.signal(c.signal) : session.sendClose(session.window());
  if (!sent) return std::nullopt;
  // The box answered at once: the close waits for the answer.
  if (box && c.request == Request::ManagersClose && !session.key(*box, {QStringLiteral("Return")})) return std::nullopt;
  if (!session.waitForEnd(kDeadlineMs) || !session.endedCleanly()) {
    std::fprintf(stderr, "%s: the program did not end cleanly\n", c.name);
    return std::nullopt;
  }
  return static_cast<double>(taken.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::vector<Case> cases{
      {"SIGINT under the frequency dialog", Scene::Dialog, Request::Signal, SIGINT},
      {"SIGTERM under the frequency dialog", Scene::Dialog, Request::Signal, SIGTERM},
      {"SIGHUP under the frequency dialog", Scene::Dialog, Request::Signal, SIGHUP},
      {"SIGINT under the error box", Scene::ErrorBox, Request::Signal, SIGINT},
      {"SIGTERM under the error box", Scene::ErrorBox, Request::Signal, SIGTERM},
      {"SIGHUP under the error box", Scene::ErrorBox, Request::Signal, SIGHUP},
      {"WM close under the error box, answered at once", Scene::ErrorBox, Request::ManagersClose, 0},
      {"WM close during a single frame at divisor 65535", Scene::SingleFrame, Request::ManagersClose, 0},
      {"SIGTERM during a single frame at divisor 65535", Scene::SingleFrame, Request::Signal, SIGTERM},
  };
  std::printf("Time from the request to the program's end, ms (median of %d, min-max), under openbox on Xvfb\n",
              runs);
  int failed = 0;
  for (const Case& c : cases) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      if (const std::optional<double> t = Run(c)) times.push_back(*t);
    }
    if (times.size() != static_cast<std::size_t>(runs)) {
      std::printf("| %-50s | %zu of %d runs failed |\n", c.name, static_cast<std::size_t>(runs) - times.size(), runs);
      ++failed;
      continue;
    }
    std::sort(times.begin(), times.end());
    std::printf("| %-50s | %8.1f | %7.1f-%-7.1f |\n", c.name, times[times.size() / 2], times.front(), times.back());
  }
  return failed == 0 ? 0 : 1;
}
