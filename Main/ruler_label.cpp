#include "Main/ruler_label.h"

#include <QPainter>

RulerLabel::RulerLabel(QWidget* parent) : QLabel(parent) {}

void RulerLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QFontMetrics metrics(font());
  const QStringList words = text().split(u' ', Qt::SkipEmptyParts);
  for (int i = 0; i < words.size(); ++i) {
    const int wordWidth = metrics.horizontalAdvance(words[i]);
    painter.drawText(centreOf(i) - wordWidth / 2, metrics.ascent(), words[i]);
  }
}
