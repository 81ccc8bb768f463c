#include "Main/window_face.h"

#include <QFontInfo>

QFont WindowFace() {
  QFont face(QStringLiteral("DejaVu Sans Condensed"));
  face.setPixelSize(11);
  if (QFontInfo(face).family() == face.family()) return face;
  face.setFamily(QStringLiteral("DejaVu Sans"));
  face.setPixelSize(10);
  return face;
}
