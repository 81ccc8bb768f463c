// A plain window of the same toolkit, with nothing of the program in it: what
// the system itself takes to open and close a window of talmir.exe's kind,
// against which window_under_wine.py measures the program's close.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setFixedSize(361, 187);
  window.show();
  return QApplication::exec();
}
