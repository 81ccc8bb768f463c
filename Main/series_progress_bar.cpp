#include "Main/series_progress_bar.h"

#include <QCursor>
#include <QToolTip>

#include "Main/progress_text.h"
#include "generator/gen_state.h"

namespace gen = talmir::generator;

SeriesProgressBar::SeriesProgressBar(QWidget* parent) : QProgressBar(parent), poll_(this), hold_(this) {
  setRange(0, 1);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
  hide();
  poll_.setInterval(kPollPeriod);
  connect(&poll_, &QTimer::timeout, this, &SeriesProgressBar::Poll);
  hold_.setSingleShot(true);
  hold_.setInterval(kStoppedHold);
  connect(&hold_, &QTimer::timeout, this, &QWidget::hide);
}

void SeriesProgressBar::follow() {
  if (source_ == nullptr || gen::GenMode.load() != gen::gmSeries) return;
  // Also for a click on the button of the series already running, which
  // starts nothing: its own reading comes again at the next poll.
  seen_ = false;
  // A count still held from a stopped series is not this one's.
  if (hold_.isActive()) {
    hold_.stop();
    hide();
  }
  poll_.start();
}

void SeriesProgressBar::release() {
  poll_.stop();
  hold_.stop();
  source_ = nullptr;
  hide();
}

QString SeriesProgressBar::text() const { return FrameCountText(value(), maximum()); }

void SeriesProgressBar::Poll() {
  // Stop, by the user or at the series' end, sets the mode before anything else.
  if (gen::GenMode.load() != gen::gmSeries) {
    Finish();
    return;
  }
  const gen::SeriesProgress::Reading reading = source_->Read();
  if (!seen_ && !(reading.mode == gen::gmSeries && reading.sending)) return;
  seen_ = true;
  Show(reading);
}

void SeriesProgressBar::Finish() {
  poll_.stop();
  if (!seen_) {
    hide();
    return;
  }
  // Stop has fixed the count where the line was.
  const gen::SeriesProgress::Reading reading = source_->Read();
  if (reading.onLine >= reading.frames) {
    hide();
    return;
  }
  Show(reading);
  hold_.start();
}

void SeriesProgressBar::Show(const gen::SeriesProgress::Reading& reading) {
  setRange(0, reading.frames);
  setValue(reading.onLine);
  const QString tip = ProgressToolTip(reading);
  // A tooltip that is up keeps the text it was shown with: it is given the
  // new one, so that it reads as the bar does.
  if (tip != toolTip() && QToolTip::isVisible() && QToolTip::text() == toolTip()) {
    QToolTip::showText(QCursor::pos(), tip, this);
  }
  setToolTip(tip);
  show();
}
