#pragma once
// The progress of a series, in the free corner under the mode buttons: the
// frames on the line out of the series' length, and in its tooltip the time
// left, updated with the bar also while the tooltip shows. It reads the
// worker's count only while a series runs; idle, no timer
// of its own runs.
//
// A series that ends by itself takes the bar away at once. One stopped
// half-way keeps it, frozen at the count where the line stopped, for
// kStoppedHold, so that the user sees how far it got; a new series takes
// it over at once.

#include <QProgressBar>
#include <QTimer>
#include <chrono>

#include "generator/series_progress.h"

class SeriesProgressBar final : public QProgressBar {
  Q_OBJECT

 public:
  // Hidden until a series shows on it.
  explicit SeriesProgressBar(QWidget* parent = nullptr);

  // Where the counts come from. It must outlive the bar's use: until release.
  void setSource(const talmir::generator::SeriesProgress& progress) { source_ = &progress; }
  // The series button's handler has run: a series that it started, is
  // followed until it ends.
  void follow();
  // The window closes: no further reading, and the bar goes.
  void release();

  // "123 / 9999".
  QString text() const override;

  static constexpr std::chrono::milliseconds kPollPeriod{100};
  static constexpr std::chrono::milliseconds kStoppedHold{2000};

 private:
  void Poll();
  // The series has ended: stopped half-way, its last count stays for a while.
  void Finish();
  void Show(const talmir::generator::SeriesProgress::Reading& reading);

  const talmir::generator::SeriesProgress* source_ = nullptr;
  QTimer poll_;
  QTimer hold_;
  // A reading of the series now followed has come: until then the source
  // still holds the last run's.
  bool seen_ = false;
};
