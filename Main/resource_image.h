#pragma once
// Images of the program's own resources, read by the toolkit's reader of
// their known format. Asked to find a reader itself, the toolkit loads every
// image format plugin installed (GIF, JPEG, ICO and whatever else the system
// has) to ask each whether it reads the file, before it tries its own
// readers: libraries and milliseconds that start-up does not need.

#include <QImage>
#include <QString>

// The image at `path` (":/..."), read as `format` ("png", "pbm"); a null
// image when it is missing or not of that format.
QImage ReadResourceImage(const QString& path, const char* format);
