// The kinds of control Talmir's window shows, with a few of their texts in
// its face, and nothing of the program: what the toolkit's text and
// controls cost at start-up above the bare window. Reports through the same
// start-up probe.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "Main/startup_probe.h"

int main(int argc, char* argv[]) {
  MarkStartup("loaded");
  QApplication app(argc, argv);
  MarkStartup("application");
  QWidget window;
  window.setWindowTitle(QStringLiteral("controls"));
  window.setFixedSize(361, 187);
  QFont face(QStringLiteral("DejaVu Sans Condensed"));
  face.setPixelSize(11);
  window.setFont(face);
  QFont bold = face;
  bold.setBold(true);

  QPushButton single(QStringLiteral("Один"), &window);
  single.setGeometry(8, 8, 80, 25);
  single.setCheckable(true);
  QLabel readout(QStringLiteral("115200 Гц / 0,087 мс"), &window);
  readout.move(100, 12);
  QComboBox ports(&window);
  ports.addItem(QStringLiteral("COM1"));
  ports.setFont(bold);
  ports.setGeometry(8, 50, 80, 21);
  QLineEdit divisor(QStringLiteral("00001"), &window);
  divisor.setFont(bold);
  divisor.setGeometry(100, 50, 60, 21);
  QCheckBox dtr(QStringLiteral("DTR"), &window);
  dtr.move(8, 90);
  MarkStartup("controls");

  WatchStartup(window);
  window.show();
  MarkStartup("show");
  return QApplication::exec();
}
