#include "Main/window_icon.h"

#include <QResource>

namespace {

constexpr int kSide = 64;

}  // namespace

QImage WindowIcon() {
  // Written by resources/icons/png_to_pixels.py: rows of 0xAARRGGBB words in
  // the machine's byte order, uncompressed in the program's resources.
  const QResource pixels(QStringLiteral(":/window-icon-64.argb"));
  if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression ||
      pixels.size() != qint64{kSide} * kSide * 4) {
    return {};
  }
  return QImage(pixels.data(), kSide, kSide, kSide * 4, QImage::Format_ARGB32_Premultiplied);
}
