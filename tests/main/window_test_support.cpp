#include "tests/main/window_test_support.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "generator/gen_state.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"

ProgramWindow::ProgramWindow() : program(form.windows(), form.poster()) { form.attach(program); }

BoxWatcher::BoxWatcher(QAbstractButton* probe) : probe_(probe) {
  connect(&timer_, &QTimer::timeout, this, &BoxWatcher::look);
  timer_.start(5);
}

void BoxWatcher::look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  SeenBox seen;
  seen.caption = box->windowTitle();
  seen.text = box->text();
  seen.detail = box->informativeText();
  seen.icon = box->icon();
  seen.buttonCount = static_cast<int>(box->buttons().size());
  seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
  // Through the window system, as a real click comes, so that modality applies.
  const bool before = probe_->isChecked();
  QWidget* window = probe_->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    probe_->mapTo(window, probe_->rect().center()));
  seen.windowBlocked = probe_->isChecked() == before;
  boxes_.push_back(seen);
  box->buttons().constFirst()->click();
}

QToolButton* ArrowOf(UpDown* spinner, Qt::ArrowType arrow) {
  for (QToolButton* button : spinner->findChildren<QToolButton*>()) {
    if (button->arrowType() == arrow) return button;
  }
  return nullptr;
}

QImage CellPicture(const CellImage* cell) { return cell->glyph().toImage(); }
