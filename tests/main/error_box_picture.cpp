// Saves a picture of the error box that a start on a busy port shows:
// error_box_picture out.png DEVICE, with TALMIR_PORTS mapping COM1 to DEVICE
// (tools/screenshot.sh --busy gives it a pseudo-terminal). Once the window is
// up, and so COM1 listed, another process opens DEVICE and keeps it open, as
// a terminal program would; the box then says who holds the port, in the
// window's language. The box's texts are printed, the box answered and the
// window closed.

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "Main/translation.h"
#include "tests/main/window_test_support.h"
#include "ui_main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: error_box_picture out.png DEVICE\n", stderr);
    return 2;
  }
  const Translation translation(ChosenLanguage());
  ProgramWindow window;
  TMainForm& form = window.form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QProcess holder;
  holder.setStandardInputFile(QString::fromLocal8Bit(argv[2]));
  holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  if (!holder.waitForStarted()) {
    std::fputs("cannot start the process that holds the port\n", stderr);
    return 1;
  }
  bool saved = false;
  bool boxShown = false;
  // The box runs its own event loop inside the start's handler: it is taken
  // from there once it is on the screen.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !QTest::qWaitForWindowExposed(box)) return;
    poll.stop();
    boxShown = true;
    saved = box->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    std::printf("%s\n%s\n%s\n", box->windowTitle().toUtf8().constData(), box->text().toUtf8().constData(),
                box->informativeText().toUtf8().constData());
    box->accept();
  });
  poll.start(50);
  QTimer::singleShot(10000, &app, [&] { poll.stop(); });
  form.controls().SingleGenBtn->click();
  form.close();
  holder.kill();
  holder.waitForFinished();
  if (!boxShown) std::fputs("no error box came: is COM1 mapped to DEVICE?\n", stderr);
  return saved ? 0 : 1;
}
