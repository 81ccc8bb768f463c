// The window as talmir.exe opens it on this system, described on stdout for
// the tests under wine: its face (asked for and given), its client area, the read-out and the Stop
// button's caption (the language), and the place of every named control in
// the window. The window is built and shown as the program does, bound to
// the program's parts and its ports, and nothing is clicked.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "Main/main_form.h"
#include "Main/program.h"
#include "Main/translation.h"
#include "Main/window_face.h"
#include "ui_main_form.h"

namespace {

void print(const QString& line) { std::puts(line.toUtf8().constData()); }

QString rectText(const QRect& rect) {
  return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void describe(const TMainForm& form) {
  // The face asked for, its size, and the face the system gave for it.
  const QFont face = QApplication::font();
  print(QStringLiteral("face %1|%2|%3").arg(face.family()).arg(face.pixelSize()).arg(QFontInfo(face).family()));
  print(QStringLiteral("client %1").arg(rectText(form.rect())));
  print(QStringLiteral("readout %1").arg(form.controls().BaudLabel->text()));
  print(QStringLiteral("stop %1").arg(form.controls().StopGenBtn->text()));
  for (const QWidget* control : form.findChildren<QWidget*>()) {
    if (control->objectName().isEmpty() || control->window() != &form) continue;
    const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
    print(QStringLiteral("control %1 %2 %3").arg(control->objectName(), rectText(place),
                                                 QString::number(control->sizeHint().width())));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const Translation translation(ChosenLanguage());
  QApplication::setFont(WindowFace());
  TMainForm form;
  Program program(form.windows(), form.poster());
  form.attach(program);
  form.show();
  QTimer::singleShot(0, &form, [&form] {
    describe(form);
    std::fflush(stdout);
    QApplication::quit();
  });
  return QApplication::exec();
}
