#pragma once
// The frequency dialog: the user types a frequency and, if they like, a
// duty, and picks one of the nearest settings for the selected port's line
// (FrequencySearch finds them, on a thread of the dialog's own: a slow line
// never holds the window). The list follows the text as it is typed; Enter
// or a double-click takes the row the list shows; Escape or Cancel takes
// nothing. Rows at a rate the port has refused already say so.

#include <QDialog>
#include <optional>
#include <string>

#include "Main/background_search.h"
#include "solver/frequency_search.h"

class QLabel;
class QLineEdit;
class QTreeWidget;

class FrequencyDialog final : public QDialog {
  Q_OBJECT

 public:
  // `line` must outlive the dialog, and take calls from another thread.
  // `port` names the port it stands for ("" for none).
  FrequencyDialog(const talmir::solver::LineRates& line, QWidget* parent, std::string port = {});

  // The setting taken; none unless the dialog was accepted.
  const std::optional<talmir::solver::Setting>& choice() const { return choice_; }

  // Enter: the current row's setting, if the window can set it.
  void accept() override;

 private:
  void Search();
  void ShowRows(const BackgroundSearch::Rows& found);

  std::string port_;
  // What the list shows, for Enter to take.
  std::vector<talmir::solver::Candidate> shown_;
  QLineEdit* frequency_;
  QLineEdit* duty_;
  QTreeWidget* rows_;
  QLabel* state_;
  std::optional<talmir::solver::Setting> choice_;
  // Last: destroyed first, so that no rows come to a dialog half gone.
  BackgroundSearch search_;
};
