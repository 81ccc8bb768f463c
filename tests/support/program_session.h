#pragma once
// The program itself as a user runs it, for the tests and the benchmark
// that drive its window from outside: a virtual X display of its own, with
// a window manager (openbox, on its built-in settings) when asked, the
// program started on it with the ports mapped as given and its lock files
// in a folder of the session's own (bound over /run/lock in a mount
// namespace of the program's own), and the ways a user and the system reach
// it: clicks and keys (xdotool), the window manager's close, signals.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace talmir::testsupport {

class ProgramSession {
 public:
  struct Options {
    bool windowManager = false;
    // TALMIR_PORTS for the program.
    QString ports;
  };

  // Starts the display, the manager and the program, and waits for the
  // main window; ready() says whether all of it came, error() why not.
  explicit ProgramSession(const Options& options);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  bool ready() const { return error_.isEmpty(); }
  const QString& error() const { return error_; }
  // The main window's X id.
  const QString& window() const { return window_; }

  // The id of the first visible window whose name matches `pattern` (a
  // regular expression), once there is one; nothing after a long wait.
  std::optional<QString> findWindow(const QString& pattern) const;
  // A left click at (x, y) in `window`.
  bool click(const QString& window, int x, int y) const;
  // Clicks at (x, y) in `window` until `taken` says the program took the
  // click, looking for a while after each: a window the manager has only
  // just framed and placed may not be where the click was aimed yet.
  bool clickUntil(const QString& window, int x, int y, const std::function<bool()>& taken) const;
  // The id of a visible window whose name matches `pattern`, if there is one now.
  std::optional<QString> windowNow(const QString& pattern) const;
  // `window` gets the keyboard focus, then `keys` (xdotool's names) are typed.
  bool key(const QString& window, const QStringList& keys) const;
  // WM_DELETE_WINDOW to `window`, as a window manager closes a window.
  bool sendClose(const QString& window) const;
  bool signal(int number) const;

  // Waits up to `ms` for the program to end; true with its status then.
  bool waitForEnd(int ms);
  bool endedCleanly() const;
  // The program's lock files.
  QStringList lockFiles() const;

 private:
  std::optional<QByteArray> XdoTool(const QStringList& args) const;

  QTemporaryDir work_;
  QString lockFolder_;
  QProcess server_;
  QProcess manager_;
  QProcess program_;
  QString display_;
  QString window_;
  QString error_;
};

}  // namespace talmir::testsupport
