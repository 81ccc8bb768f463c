#include "Main/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A whole number without sign or blanks, like the spinner writes it.
bool parsePlain(const QString& text, int& value) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  bool ok = false;
  value = text.toInt(&ok);
  return ok;
}

}  // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(makeArrow(this, Qt::UpArrow)), down_(makeArrow(this, Qt::DownArrow)) {
  setFocusPolicy(Qt::TabFocus);
  connect(up_, &QToolButton::clicked, this, [this] { step(Up); });
  connect(down_, &QToolButton::clicked, this, [this] { step(Down); });
}

void UpDown::setPosition(int value) {
  position_ = value;
  if (associate_ != nullptr) associate_->setText(QString::number(position_));
}

void UpDown::setAssociate(QLineEdit* edit) {
  associate_ = edit;
  connect(edit, &QLineEdit::textChanged, this, &UpDown::takeTypedPosition);
  setPosition(position_);
}

void UpDown::step(Direction direction) {
  int next = direction == Up ? position_ + 1 : position_ - 1;
  if (next > maximum_) next = minimum_;
  if (next < minimum_) next = maximum_;
  bool allow = true;
  emit changingEx(&allow, next, direction);
  if (allow) setPosition(next);
}

void UpDown::takeTypedPosition() {
  int value = 0;
  if (parsePlain(associate_->text(), value) && value >= minimum_ && value <= maximum_) {
    position_ = value;
  }
}

void UpDown::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    step(Up);
  } else if (event->key() == Qt::Key_Down) {
    step(Down);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void UpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}
