#include "Main/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/peak_memory.h"

namespace {

class FirstPaint final : public QObject {
 public:
  FirstPaint(QWidget& window, const char* t0, const char* screenshot)
      : QObject(&window), window_(window), t0_(t0), screenshot_(screenshot) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Report once this paint has been done.
      QTimer::singleShot(0, this, [this] { report(); });
    }
    return false;
  }

 private:
  void report() {
    if (t0_ != nullptr) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      const long long startNs = std::strtoll(t0_, nullptr, 10);
      std::printf("shown_ms=%.1f maxrss_kb=%llu\n", static_cast<double>(nowNs - startNs) / 1e6,
                  static_cast<unsigned long long>(talmir::platform::peakMemoryKiB()));
      std::fflush(stdout);
    }
    int status = 0;
    if (screenshot_ != nullptr && !window_.grab().save(QString::fromLocal8Bit(screenshot_), "PNG")) {
      std::fprintf(stderr, "cannot save the screenshot to %s\n", screenshot_);
      status = 1;
    }
    window_.close();
    QCoreApplication::exit(status);
  }

  QWidget& window_;
  const char* t0_;
  const char* screenshot_;
  bool seen_ = false;
};

}  // namespace

void WatchStartup(QWidget& window) {
  const char* t0 = std::getenv("TALMIR_PROBE_T0");
  const char* screenshot = std::getenv("TALMIR_SCREENSHOT");
  if (t0 == nullptr && screenshot == nullptr) return;
  window.installEventFilter(new FirstPaint(window, t0, screenshot));
}
