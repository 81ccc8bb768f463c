// An empty Qt window the size of the program's: what start-up costs with
// nothing of the program in it. Reports through the same start-up probe.

#include <QApplication>
#include <QWidget>

#include "Main/startup_probe.h"

int main(int argc, char* argv[]) {
  MarkStartup("loaded");
  QApplication app(argc, argv);
  MarkStartup("application");
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.setFixedSize(361, 187);
  WatchStartup(window);
  window.show();
  MarkStartup("show");
  return QApplication::exec();
}
