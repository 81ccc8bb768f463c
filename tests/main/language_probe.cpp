// Builds the window in the language the program would choose and prints the
// caption of its Stop button. Qt reads the user's locale once per process, so
// each choice is tried in a process of its own. The window is not bound: no
// port is looked at.

#include <QApplication>
#include <QPushButton>
#include <cstdio>

#include "Main/main_form.h"
#include "Main/translation.h"
#include "ui_main_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const Translation translation(ChosenLanguage());
  const TMainForm form;
  std::fputs(form.controls().StopGenBtn->text().toUtf8().constData(), stdout);
  return 0;
}
