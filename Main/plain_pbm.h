#pragma once
// The program's monochrome images (the bit cells' glyphs), stored as plain
// PBM text and read here rather than by the toolkit's image reader: that one
// first lists every image format plugin installed, reading each plugin's
// metadata, before it looks at the image; libraries and milliseconds that
// start-up does not need.

#include <QByteArrayView>
#include <QImage>
#include <QString>

// The image of a plain PBM ("P1"; comments from '#' to the line end; the
// width, the height, then a '0' or '1' for each pixel, row after row, blanks
// between them optional): one bit a pixel, 1 black, 0 white, as the toolkit's
// own reader gives it. A null image when `text` is not such a PBM or has too
// few pixels.
QImage ReadPlainPbm(QByteArrayView text);

// The plain PBM at `path` (":/..."), stored uncompressed in the program's
// resources; a null image when it is missing, compressed or malformed.
QImage ReadResourcePbm(const QString& path);
