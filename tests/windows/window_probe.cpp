// The window as talmir.exe opens it on this system, described on stdout for
// the tests under wine: its face (asked for and given), its client area, the read-out and the Stop
// button's caption (the language), whether the divisor field's and the
// read-out's texts fit the room they are drawn in and how many separate
// marks the divisor field's text leaves, and the place of every named
// control in the window. The window is built and shown as the program does, bound to
// the program's parts and its ports, and nothing is clicked.

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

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

// Where a line edit draws its text: the style's contents rectangle less the
// edit's text margins and the two pixels it keeps clear on either side.
QRect textRoom(const QLineEdit& edit) {
  QStyleOptionFrame panel;
  panel.initFrom(&edit);
  panel.rect = edit.contentsRect();
  panel.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &edit) : 0;
  panel.midLineWidth = 0;
  panel.state |= QStyle::State_Sunken;
  panel.features = QStyleOptionFrame::None;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &edit);
  return contents.marginsRemoved(edit.textMargins()).adjusted(2, 0, -2, 0);
}

// A text in its control's face against the room it has: the text, its width
// and height, and the room's width and height.
void printFit(const QString& name, const QString& text, const QFont& font, const QRect& room) {
  const QFontMetrics metrics(font);
  print(QStringLiteral("fit %1 %2|%3|%4|%5|%6")
            .arg(name, text)
            .arg(metrics.horizontalAdvance(text))
            .arg(metrics.height())
            .arg(room.width())
            .arg(room.height()));
}

// The stretches of columns, left to right, in which a control as drawn has
// pixels of its text's colour: one for each character that shows, where the
// characters stand apart.
int inkedStretches(QWidget& control) {
  const QImage image = control.grab().toImage();
  const QColor ink = control.palette().color(QPalette::Text);
  int stretches = 0;
  bool inStretch = false;
  for (int x = 0; x < image.width(); ++x) {
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y) {
      const QColor seen = image.pixelColor(x, y);
      // Smoothed edges blend the colour into the background: its own hue, darker than grey.
      inked = seen.blue() > seen.red() + 40 && seen.blue() > seen.green() + 40 &&
              std::abs(seen.red() - ink.red()) < 100;
    }
    if (inked && !inStretch) ++stretches;
    inStretch = inked;
  }
  return stretches;
}

void describe(const TMainForm& form) {
  // The face asked for and its size, the face the system gave for it and its size.
  const QFont face = QApplication::font();
  const QFontInfo given(face);
  print(QStringLiteral("face %1|%2|%3|%4").arg(face.family()).arg(face.pixelSize()).arg(given.family()).arg(given.pixelSize()));
  const QLineEdit& divisor = *form.controls().BaudEdit;
  printFit(QStringLiteral("BaudEdit"), divisor.displayText(), divisor.font(), textRoom(divisor));
  print(QStringLiteral("ink BaudEdit %1").arg(inkedStretches(*form.controls().BaudEdit)));
  const QLabel& readout = *form.controls().BaudLabel;
  printFit(QStringLiteral("BaudLabel"), readout.text(), readout.font(), readout.contentsRect());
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
