#include "Main/divisor_edit.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>

namespace {

// One space before the first position and two between neighbours; '_' marks
// an empty position. '#' takes a sign as well as a digit, so that a written
// minus sign stays readable; the user's sign keys are dropped instead.
constexpr char kMask[] = " #  #  #  #  #;_";
constexpr QChar kBlank = u'_';
constexpr std::array<qsizetype, DivisorEdit::positionCount> kPositions{1, 4, 7, 10, 13};

}  // namespace

DivisorEdit::DivisorEdit(QWidget* parent) : QLineEdit(parent) {
  setInputMask(QString::fromLatin1(kMask));
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!writing_) emit changed();
  });
}

std::string DivisorEdit::positionsText() const {
  const QString shown = displayText();
  std::string text;
  for (qsizetype at : kPositions) {
    const QChar c = at < shown.size() ? shown[at] : kBlank;
    if (c == kBlank) {
      if (!text.empty()) text += ' ';
    } else {
      text += c.toLatin1();
    }
  }
  return text;
}

void DivisorEdit::setPositionsText(const std::string& text) {
  QString shown = displayText();
  const QString before = shown;
  const std::size_t used = std::min(text.size(), kPositions.size());
  const std::size_t firstFilled = kPositions.size() - used;
  for (std::size_t i = 0; i < kPositions.size(); ++i) {
    shown[kPositions[i]] =
        i < firstFilled ? kBlank : QChar::fromLatin1(text[text.size() - used + (i - firstFilled)]);
  }
  writing_ = true;
  setText(shown);
  writing_ = false;
  if (displayText() != before) emit changed();
}

void DivisorEdit::keyPressEvent(QKeyEvent* event) {
  if (event->text() == u"-" || event->text() == u"+") {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}
