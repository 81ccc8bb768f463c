#pragma once
// The way from the read-out to the frequency dialog: F2 in the window, or a
// click on the read-out, while the settings panel takes input. The setting
// chosen there goes to `apply`; nothing changes when the dialog is
// cancelled. The window looks as it did: the entry adds no control.

#include <QObject>
#include <functional>
#include <string>

#include "solver/frequency_solver.h"

class QLabel;
class QWidget;

class FrequencyEntry final : public QObject {
  Q_OBJECT

 public:
  using Apply = std::function<void(const talmir::solver::Setting&)>;

  // A child of `form`. `port` names the selected port ("" for none).
  FrequencyEntry(QWidget& form, QLabel& readout, QWidget& panel, std::function<std::string()> port, Apply apply);

  // Shows the dialog for the selected port's line and applies its choice.
  void Open();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& form_;
  QLabel& readout_;
  QWidget& panel_;
  std::function<std::string()> port_;
  Apply apply_;
};
