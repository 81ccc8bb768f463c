#pragma once
// The divisor field: five digit positions shown with spaces between them.
//
// Its text is read and written by position, the way the divisor editor
// expects: reading gives the five positions left to right, leading empty ones
// left out and every other empty one as a space; writing puts the characters
// right-aligned into the positions, signs included. `changed` is emitted at
// once, also in the middle of a write, whenever what the field shows changes,
// and never for a write that leaves it as it was. The user can only type
// digits or clear a position.

#include <QLineEdit>
#include <string>

class DivisorEdit final : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int positionCount = 5;

  explicit DivisorEdit(QWidget* parent = nullptr);

  std::string positionsText() const;
  void setPositionsText(const std::string& text);

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool writing_ = false;
};
