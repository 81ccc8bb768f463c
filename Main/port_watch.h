#pragma once
// The system's view of the ports for the window: a watch on the folders that
// hold the port devices, read as the event loop finds it readable, that
// emits `changed` once a burst of device events has settled.

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/linux/device_watch.h"

class QSocketNotifier;

class PortWatch final : public QObject {
  Q_OBJECT

 public:
  // Watches what `names` gives from now on (see platform/device_watch.h).
  explicit PortWatch(talmir::platform::DeviceWatch::Names names, QObject* parent = nullptr);
  ~PortWatch() override;
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  // Emits `changed` again after the settling time: for a receiver that
  // could not look at the ports just now.
  void later();

  // A plugged adapter brings its node and its links within a few
  // milliseconds: the events of this long give one look.
  static constexpr int kSettleMs = 100;

 signals:
  void changed();

 private:
  void readEvents();

  talmir::platform::DeviceWatch watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer settle_;
};
