#include "Main/window_face.h"

#include <QFontInfo>

QFont WindowFace() {
  QFont face(QStringLiteral("DejaVu Sans Condensed"));
  face.setPixelSize(11);
  // The window's texts (Cyrillic, Latin, digits) need no OpenType shaping:
  // drawn from the font's character map and kerning table they look the
  // same, to a pixel of kerning, and a face's first text costs no shaping
  // engine set up for its tables (1.5 ms and 0.8 MB of the start-up). Text in
  // a script that needs shaping is still shaped.
  face.setStyleStrategy(QFont::PreferNoShaping);
  if (QFontInfo(face).family() == face.family()) return face;
  face.setFamily(QStringLiteral("DejaVu Sans"));
  face.setPixelSize(10);
  return face;
}
