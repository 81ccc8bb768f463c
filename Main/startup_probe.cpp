#include "Main/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/peak_memory.h"

namespace {

long long NowNs() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

double Ms(long long ns) { return static_cast<double>(ns) / 1e6; }

// The phases marked so far, each with the clock at its end.
class Phases {
 public:
  void mark(const char* name) {
    if (count_ < marks_.size()) marks_[count_++] = {name, NowNs()};
  }
  void print(long long startNs, long long paintedNs) const {
    std::printf("phases_ms");
    long long from = startNs;
    for (std::size_t i = 0; i < count_; ++i) {
      std::printf(" %s=%.1f", marks_[i].name, Ms(marks_[i].ns - from));
      from = marks_[i].ns;
    }
    std::printf(" paint=%.1f\n", Ms(paintedNs - from));
  }

 private:
  struct Mark {
    const char* name;
    long long ns;
  };
  std::array<Mark, 16> marks_{};
  std::size_t count_ = 0;
};

// Null unless TALMIR_PROBE_T0 is set.
Phases* RecordedPhases() {
  static Phases phases;
  static const bool measured = std::getenv("TALMIR_PROBE_T0") != nullptr;
  return measured ? &phases : nullptr;
}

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
      const long long nowNs = NowNs();
      const long long startNs = std::strtoll(t0_, nullptr, 10);
      std::printf("shown_ms=%.1f maxrss_kb=%llu\n", Ms(nowNs - startNs),
                  static_cast<unsigned long long>(talmir::platform::peakMemoryKiB()));
      if (Phases* phases = RecordedPhases()) phases->print(startNs, nowNs);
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

void MarkStartup(const char* name) {
  if (Phases* phases = RecordedPhases()) phases->mark(name);
}
