#pragma once
// The port list: a drop-down list that says when the user is about to open
// it, so that its entries can be brought up to date first.

#include <QComboBox>

class PortList final : public QComboBox {
  Q_OBJECT

 public:
  explicit PortList(QWidget* parent = nullptr) : QComboBox(parent) {}

  // Emits opening, then shows the entries as they are after it.
  void showPopup() override;

 signals:
  void opening();
};
