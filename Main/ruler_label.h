#pragma once
// The numbers under the waveform: the caption's words, each centred under its
// own cell of `cellPitch` pixels, so the numbers line up with the cells in any
// font.

#include <QLabel>

class RulerLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit RulerLabel(QWidget* parent = nullptr);

  static constexpr int cellPitch = 16;
  static constexpr int cellWidth = 17;

  // The horizontal centre of word `index` (0-based), in this label's pixels.
  static int centreOf(int index) { return index * cellPitch + cellWidth / 2; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
