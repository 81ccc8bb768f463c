#include "tests/support/program_session.h"

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdlib>
#include <cstring>

namespace talmir::testsupport {
namespace {

// Generous: a loaded machine starts an X server and the program slowly.
constexpr int kDeadlineMs = 30000;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(kDeadlineMs)) {
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace

ProgramSession::ProgramSession(const Options& options) {
  if (!work_.isValid() || !QDir(work_.path()).mkdir(QStringLiteral("lock"))) {
    error_ = QStringLiteral("no work folder");
    return;
  }
  lockFolder_ = work_.filePath(QStringLiteral("lock"));

  server_.start(QStringLiteral(XVFB), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  QByteArray number;
  while (!number.endsWith('\n') && server_.waitForReadyRead(kDeadlineMs)) number += server_.readAll();
  if (!number.endsWith('\n')) {
    error_ = QStringLiteral("the X server did not start");
    return;
  }
  display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  if (options.windowManager) {
    // Its built-in settings, whatever the machine's are; it says when it
    // manages the display.
    QFile settings(work_.filePath(QStringLiteral("openbox.xml")));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("<openbox_config xmlns=\"http://openbox.org/3.4/rc\"/>\n") < 0) {
      error_ = QStringLiteral("no settings for openbox");
      return;
    }
    settings.close();
    manager_.setProcessEnvironment(env);
    manager_.start(QStringLiteral(OPENBOX), {QStringLiteral("--config-file"), settings.fileName(),
                                             QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                             QStringLiteral("echo managing")});
    QByteArray said;
    while (!said.endsWith('\n') && manager_.waitForReadyRead(kDeadlineMs)) said += manager_.readAllStandardOutput();
    if (said != "managing\n") {
      error_ = QStringLiteral("openbox did not start");
      return;
    }
  }

  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("TALMIR_LANG"), QStringLiteral("ru"));
  env.insert(QStringLiteral("TALMIR_PORTS"), options.ports);
  // Under the address sanitizer: the X connection's libraries keep their
  // caches for the life of the process.
  env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" PROGRAM_LSAN_SUPPRESSIONS));
  program_.setProcessEnvironment(env);
  program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // unshare and sh exec what follows them, so the program keeps the pid
  // the signal goes to. Root needs no user namespace for the mount.
  QStringList unshare;
  if (::geteuid() != 0) unshare << QStringLiteral("--user") << QStringLiteral("--map-root-user");
  unshare << QStringLiteral("--mount") << QStringLiteral("--propagation") << QStringLiteral("private")
          << QStringLiteral("sh") << QStringLiteral("-c")
          << QStringLiteral("mount --bind \"$0\" /run/lock && exec \"$1\"") << lockFolder_
          << QStringLiteral(TALMIR_PROGRAM);
  program_.start(QStringLiteral(UNSHARE), unshare);
  if (!program_.waitForStarted(kDeadlineMs)) {
    error_ = QStringLiteral("the program did not start");
    return;
  }
  const std::optional<QString> window = findWindow(QStringLiteral("^Talmir V1.0$"));
  if (!window) {
    error_ = QStringLiteral("the window did not show");
    return;
  }
  window_ = *window;
}

ProgramSession::~ProgramSession() {
  Stop(program_);
  Stop(manager_);
  Stop(server_);
}

std::optional<QByteArray> ProgramSession::XdoTool(const QStringList& args) const {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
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

std::optional<QString> ProgramSession::findWindow(const QString& pattern) const {
  const std::optional<QByteArray> found = XdoTool(
      {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
  if (!found) return std::nullopt;
  return QString::fromLatin1(found->split('\n').constFirst());
}

bool ProgramSession::click(const QString& window, int x, int y) const {
  return XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
                  QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
      .has_value();
}

bool ProgramSession::key(const QString& window, const QStringList& keys) const {
  return XdoTool(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key")} + keys)
      .has_value();
}

bool ProgramSession::clickUntil(const QString& window, int x, int y, const std::function<bool()>& taken) const {
  constexpr int kTries = 10;
  constexpr int kLookMs = 3000;
  for (int i = 0; i < kTries; ++i) {
    if (!click(window, x, y)) return false;
    const QDeadlineTimer look(kLookMs);
    while (!look.hasExpired()) {
      if (taken()) return true;
      QThread::msleep(20);
    }
  }
  return taken();
}

std::optional<QString> ProgramSession::windowNow(const QString& pattern) const {
  const std::optional<QByteArray> found =
      XdoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
  if (!found || found->trimmed().isEmpty()) return std::nullopt;
  return QString::fromLatin1(found->split('\n').constFirst());
}

bool ProgramSession::sendClose(const QString& window) const {
  bool ok = false;
  const unsigned long id = window.toULong(&ok);
  if (!ok) return false;
  xcb_connection_t* connection = xcb_connect(display_.toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return false;
  }
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = static_cast<xcb_window_t>(id);
  close.type = Atom(connection, "WM_PROTOCOLS");
  close.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  // No event mask: the message goes to the client that made the window, as
  // a window manager's does (ICCCM 4.2.8.1).
  const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, close.window, XCB_EVENT_MASK_NO_EVENT,
                                                        reinterpret_cast<const char*>(&close));
  xcb_generic_error_t* failure = xcb_request_check(connection, sent);
  ok = failure == nullptr && close.type != XCB_ATOM_NONE;
  std::free(failure);
  xcb_disconnect(connection);
  return ok;
}

bool ProgramSession::signal(int number) const {
  return program_.state() == QProcess::Running && ::kill(static_cast<pid_t>(program_.processId()), number) == 0;
}

bool ProgramSession::waitForEnd(int ms) { return program_.waitForFinished(ms); }

bool ProgramSession::endedCleanly() const {
  return program_.state() == QProcess::NotRunning && program_.exitStatus() == QProcess::NormalExit &&
         program_.exitCode() == 0;
}

QStringList ProgramSession::lockFiles() const {
  return QDir(lockFolder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace talmir::testsupport
