#include "Main/cell_image.h"

#include <QMouseEvent>
#include <QPainter>

CellImage::CellImage(QWidget* parent) : QWidget(parent) {}

void CellImage::setGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  update();
}

void CellImage::paintEvent(QPaintEvent*) {
  if (glyph_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, glyph_);
}

void CellImage::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
}

void CellImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void CellImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double-click: it counts here, its release does not.
  pressed_ = false;
  if (event->button() == Qt::LeftButton) emit clicked();
}
