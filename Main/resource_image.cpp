#include "Main/resource_image.h"

#include <QImageReader>

QImage ReadResourceImage(const QString& path, const char* format) {
  QImageReader reader(path, format);
  // With the format given and no guessing, no plugin is asked.
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}
