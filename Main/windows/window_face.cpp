#include "Main/window_face.h"

#include <QFontInfo>
#include <QSettings>

namespace {

// The toolkit's font database holds only the faces the system lists, and
// Windows lists no name of its font substitutes: asked for one, the toolkit
// would take a fallback of its own (Arial, or the first face by name), never
// the face Windows resolves the name to. So it is told that face, from
// where Windows keeps it ("Face" or "Face,charset").
void TakeWindowsSubstitute(const QString& name) {
  const QSettings substitutes(
      QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"),
      QSettings::NativeFormat);
  const QString face = substitutes.value(name).toString().section(u',', 0, 0);
  if (!face.isEmpty()) QFont::insertSubstitution(name, face);
}

}  // namespace

// The classic dialog face of Windows, 11 pixels high (a font height of -11),
// in which the window is laid out. Windows has it as a bitmap face, whose
// sizes the toolkit knows by their cell height (13 pixels for this one) and
// asks the system for as a character height, which gives the next size up:
// the face is taken only where it comes at 11 pixels. Otherwise the name
// every Windows keeps for its dialog face, at the same size, which its font
// substitutes resolve to the face it has (Tahoma).
QFont WindowFace() {
  QFont face(QStringLiteral("MS Sans Serif"));
  face.setPixelSize(11);
  const QFontInfo given(face);
  if (given.family() == face.family() && given.pixelSize() == face.pixelSize()) return face;
  face.setFamily(QStringLiteral("MS Shell Dlg 2"));
  TakeWindowsSubstitute(face.family());
  return face;
}
