#pragma once
// A pair of arrow buttons that asks before it moves: every step is first
// offered through changingEx, and the position moves only when the handler
// leaves `allow` true. Positions wrap around at both ends. An associated line
// edit shows the position, and a whole number within the bounds typed into it
// becomes the position.

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
  Q_PROPERTY(int position READ position WRITE setPosition)

 public:
  // The direction of a request, as the handlers expect it.
  enum Direction : int { Up = 1, Down = 2 };

  explicit UpDown(QWidget* parent = nullptr);

  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int position() const { return position_; }
  void setMinimum(int value) { minimum_ = value; }
  void setMaximum(int value) { maximum_ = value; }
  // Moves without asking; the associated edit shows the new position.
  void setPosition(int value);
  // From now on `edit` shows the position and feeds typed numbers back.
  void setAssociate(QLineEdit* edit);

  // One step as the arrows make it: asks, then moves if allowed.
  void step(Direction direction);

 signals:
  // `allow` is true on entry; clearing it keeps the position.
  void changingEx(bool* allow, int newValue, int direction);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void takeTypedPosition();

  QToolButton* up_;
  QToolButton* down_;
  QLineEdit* associate_ = nullptr;
  int minimum_ = 0;
  int maximum_ = 9;
  int position_ = 0;
};
