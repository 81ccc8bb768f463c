#include "Main/port_watch.h"

#include <QSocketNotifier>

PortWatch::PortWatch(std::unique_ptr<talmir::platform::DeviceWatch> watch, QObject* parent)
    : QObject(parent), watch_(std::move(watch)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &PortWatch::changed);
  if (watch_->fd() < 0) {
    poll_.setInterval(talmir::platform::DeviceWatch::kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &PortWatch::readEvents);
    poll_.start();
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(watch_->fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PortWatch::readEvents);
}

PortWatch::~PortWatch() = default;

void PortWatch::later() { settle_.start(); }

void PortWatch::readEvents() {
  // The first event of a burst starts the count; the rest fall inside it,
  // so a steady trickle still gives a look every settling time.
  if (watch_->drain() && !settle_.isActive()) settle_.start();
}
