// Talmir: a serial port as a pulse-pattern generator. One window holds
// everything; the program takes no arguments and keeps no settings.

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <exception>
#include <future>

#include "Main/close_signals.h"
#include "Main/display_check.h"
#include "Main/error_box.h"
#include "Main/font_warm_up.h"
#include "Main/main_form.h"
#include "Main/no_display.h"
#include "Main/program.h"
#include "Main/startup_ports.h"
#include "Main/startup_probe.h"
#include "Main/translation.h"
#include "Main/window_face.h"
#include "Main/window_icon.h"

int main(int argc, char* argv[]) {
  // Before any thread, port or file: with no display the program only says so.
  DisplayCheck display(argc, argv);
  if (!display.withinReach()) {
    std::fputs(NoDisplayAdvice(ChosenLanguage() == Language::English).c_str(), stderr);
    return 1;
  }
  // The libraries are loaded and the static objects made.
  MarkStartup("loaded");
  FontWarmUp fontWarmUp;
  // Beside the display's connection too, and waited for as the font reader
  // is, before anything may fork.
  std::future<StartupPorts> ports = std::async(std::launch::async, LookAtPorts);
  QApplication app(argc, argv);
  display.release();
  fontWarmUp.wait();
  MarkStartup("application");
  ports.wait();
  MarkStartup("probe");
  try {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(WindowIcon())));
    // The desktop entry and its metadata are named by this id.
    QApplication::setDesktopFileName(QStringLiteral(TALMIR_APP_ID));
    const Translation translation(ChosenLanguage());
    MarkStartup("translation");
    // The window's face is the application's as well: the toolkit's line
    // edits lay out their first text in the application's font before they
    // take the window's, which would load a second face for nothing; and the
    // boxes and tips of the window look as the window does.
    QApplication::setFont(WindowFace());
    MarkStartup("face");
    TMainForm MainForm;
    // Declared after the window, so it goes first: the worker is released
    // while the window it reports to still exists.
    Program program(MainForm.windows(), MainForm.poster());
    MarkStartup("program");
    MainForm.attach(program, ports.get());
    WatchStartup(MainForm);
    MainForm.show();
    MarkStartup("show");
    // From here on the end of a session, kill's default signal or Ctrl-C in
    // the terminal that started the program close the window as its close box
    // does, whatever box or dialog is up.
    const CloseSignals closeSignals;
    QObject::connect(&closeSignals, &CloseSignals::closeRequested, &MainForm, &TMainForm::closeForTheSystem);
    const int status = QApplication::exec();
    // A port still open after a single frame gets its settings back.
    program.generation().CloseLeftOpen();
    return status;
  } catch (const std::exception& error) {
    ShowExceptionBox(nullptr, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowExceptionBox(nullptr, QStringLiteral("Unknown error"));
  }
  // Only an error that nothing caught comes here: the program did not run as it should.
  return 1;
}
