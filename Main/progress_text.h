#pragma once
// The words and numbers of a series' progress as the window shows them.

#include <QString>
#include <chrono>

#include "generator/series_progress.h"

// "0:05:33", "27:46:30": hours, minutes and seconds whatever the length, so
// the slowest series (hours long) reads as the quickest does; rounded up to
// the second, so a series with frames still to go never shows 0:00:00.
QString TimeLeftText(std::chrono::nanoseconds left);

// "123 / 9999": the frames on the line out of the series' length, without
// thousands separators.
QString FrameCountText(int onLine, int frames);

// The tooltip: the frames on the line and the time left while the series
// runs; where it stopped once it has.
QString ProgressToolTip(const talmir::generator::SeriesProgress::Reading& reading);
