// Saves a picture of the window while a series runs, with its progress
// showing: progress_picture out.png. The port is whatever TALMIR_PORTS maps
// COM1 to (tools/screenshot.sh --series gives it a pseudo-terminal). The
// series is 9999 frames at 9600 baud, about ten seconds; the picture is taken
// three seconds in, the bar's tooltip printed, and the window closed, which
// stops the series.

#include <QApplication>
#include <QTest>
#include <cstdio>

#include "Main/translation.h"
#include "tests/main/window_test_support.h"
#include "ui_main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: progress_picture out.png\n", stderr);
    return 2;
  }
  const Translation translation(ChosenLanguage());
  ProgramWindow window;
  TMainForm& form = window.form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  const Ui::MainForm& ui = form.controls();
  ui.BaudEdit->setPositionsText("00012");
  ui.SeriesEdit->setText(QStringLiteral("9999"));
  ui.SeriesGenBtn->click();
  QTest::qWait(3000);
  if (!ui.SeriesProgress->isVisible()) {
    std::fputs("the series did not start: is COM1 mapped to a port that opens?\n", stderr);
    return 1;
  }
  const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  std::printf("%s\n", ui.SeriesProgress->toolTip().toUtf8().constData());
  form.close();
  return saved ? 0 : 1;
}
