#pragma once
// One bit cell of the waveform: shows its glyph 1:1 at the top-left corner,
// black on a transparent ground. A click counts at the release inside the
// cell; a double-click counts once more at its second press, so that a
// double-click toggles a bit twice, like two clicks.

#include <QPixmap>
#include <QWidget>

class CellImage final : public QWidget {
  Q_OBJECT

 public:
  explicit CellImage(QWidget* parent = nullptr);

  void setGlyph(const QPixmap& glyph);
  const QPixmap& glyph() const { return glyph_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap glyph_;
  bool pressed_ = false;
};
