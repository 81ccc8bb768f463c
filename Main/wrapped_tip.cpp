#include "Main/wrapped_tip.h"

QString WrappedTip(const QString& text, int width) {
  if (text.isEmpty()) return {};
  // A tooltip wraps rich text only; the table's fixed width is the measure
  // its lines wrap at.
  QString lines = text.toHtmlEscaped();
  lines.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(width).arg(lines);
}
