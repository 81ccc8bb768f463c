#include "Main/window_face.h"

#include <QFontInfo>

// The classic dialog face of Windows, 11 pixels high (a font height of -11),
// in which the window is laid out. Where that face is missing, the name
// every Windows keeps for its dialog face, which its font substitutes
// resolve to the face it has.
QFont WindowFace() {
  QFont face(QStringLiteral("MS Sans Serif"));
  face.setPixelSize(11);
  if (QFontInfo(face).family() == face.family()) return face;
  face.setFamily(QStringLiteral("MS Shell Dlg 2"));
  return face;
}
