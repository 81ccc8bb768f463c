#include "Main/error_box.h"

#include <QMessageBox>

void ShowErrorBox(QWidget* parent, const QString& text, const QString& caption, const QString& detail) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowExceptionBox(QWidget* parent, const QString& message) {
  ShowErrorBox(parent, message, QStringLiteral("Talmir"));
}
