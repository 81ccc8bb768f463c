#pragma once
// The system's view of the ports for the window: the system's device watch
// (platform/device_watch.h), read as the event loop finds it readable or, on
// a system that gives no descriptor, as a timer asks it; emits `changed` once
// a burst of device events has settled.

#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/device_watch.h"

class QSocketNotifier;

class PortWatch final : public QObject {
  Q_OBJECT

 public:
  // Reports what `watch` reports from now on.
  explicit PortWatch(std::unique_ptr<talmir::platform::DeviceWatch> watch, QObject* parent = nullptr);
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

  std::unique_ptr<talmir::platform::DeviceWatch> watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer poll_;
  QTimer settle_;
};
