#pragma once
// The frequency dialog: the user types a frequency and, if they like, a
// duty, and picks one of the nearest settings for the selected port's line
// (FrequencySearch holds what it shows). Enter or a double-click takes the
// row; Escape or Cancel takes nothing.

#include <QDialog>
#include <optional>

#include "solver/frequency_search.h"

class QLabel;
class QLineEdit;
class QTreeWidget;

class FrequencyDialog final : public QDialog {
  Q_OBJECT

 public:
  // `line` must outlive the dialog.
  FrequencyDialog(const talmir::solver::LineRates& line, QWidget* parent);

  // The setting taken; none unless the dialog was accepted.
  const std::optional<talmir::solver::Setting>& choice() const { return choice_; }

  // Enter: the current row's setting, if the window can set it.
  void accept() override;

 private:
  void Search();
  void ShowRows();

  talmir::solver::FrequencySearch search_;
  QLineEdit* frequency_;
  QLineEdit* duty_;
  QTreeWidget* rows_;
  QLabel* state_;
  std::optional<talmir::solver::Setting> choice_;
};
