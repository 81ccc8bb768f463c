#include "Main/progress_text.h"

#include <QCoreApplication>
#include <algorithm>

QString TimeLeftText(std::chrono::nanoseconds left) {
  const long long seconds =
      std::chrono::ceil<std::chrono::seconds>(std::max(left, std::chrono::nanoseconds::zero())).count();
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString FrameCountText(int onLine, int frames) {
  return QStringLiteral("%1 / %2").arg(onLine).arg(frames);
}

QString ProgressToolTip(const talmir::generator::SeriesProgress::Reading& reading) {
  if (!reading.sending && reading.onLine < reading.frames) {
    return QCoreApplication::translate("SeriesProgressBar",
                                       "Серия остановлена: %1 из %2 кадров на линии")
        .arg(reading.onLine)
        .arg(reading.frames);
  }
  return QCoreApplication::translate("SeriesProgressBar",
                                     "Кадров на линии: %1 из %2\nОсталось: %3")
      .arg(reading.onLine)
      .arg(reading.frames)
      .arg(TimeLeftText(reading.left));
}
