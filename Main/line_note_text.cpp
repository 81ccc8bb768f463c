#include "Main/line_note_text.h"

#include <QCoreApplication>

using talmir::line::LineNote;

QString LineNoteText(const LineNote& note, const QLocale& userLocale) {
  if (note.kind == LineNote::Kind::None) return {};
  // Numbers as the read-out writes them: no group separators.
  QLocale locale = userLocale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = note.device.empty()
                     ? QString::fromStdString(note.port)
                     : QStringLiteral("%1: %2").arg(QString::fromStdString(note.port),
                                                    QString::fromStdString(note.device));
  switch (note.kind) {
    case LineNote::Kind::None: break;
    case LineNote::Kind::Unknown:
      text += QLatin1Char('\n') + QCoreApplication::translate("LineNote", "Устройство не сообщает, с какой скоростью оно передаёт на самом деле.");
      break;
    case LineNote::Kind::Refused:
      if (note.ownRate != 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate("LineNote", "Устройство не даёт скорость %1 бод: порт её не примет.").arg(note.ownRate);
        break;
      }
      text += QLatin1Char('\n') +
              QCoreApplication::translate("LineNote", "Устройство не может дать эту скорость точнее чем на 5 %: порт её не примет.");
      break;
    case LineNote::Kind::Made:
      if (note.ownRate != 0)
        text += QLatin1Char('\n') + QCoreApplication::translate("LineNote", "Своя скорость микросхемы: %1 бод; делитель не действует.")
                                        .arg(note.ownRate);
      if (note.nominal) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate("LineNote", "Микросхеме задано %1 бод (%2 Гц); как она их делает, не опубликовано: устройство не сообщает.")
                    .arg(locale.toString(note.baud, 'f', 3), locale.toString(note.frequency, 'f', 3));
      } else {
        text += QLatin1Char('\n') + QCoreApplication::translate("LineNote", "На линии: %1 бод, %2 Гц")
                                        .arg(locale.toString(note.baud, 'f', 3),
                                             locale.toString(note.frequency, 'f', 3));
      }
      if (note.otherBaud != 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate("LineNote", "Если предделитель микросхемы не ограничен: %1 бод, %2 Гц")
                    .arg(locale.toString(note.otherBaud, 'f', 3), locale.toString(note.otherFrequency, 'f', 3));
      }
      if (note.stopBits > 1) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate("LineNote", "Микросхема держит стоповый бит %1 битовых интервала: кадр длиннее десяти.")
                    .arg(locale.toString(note.stopBits, 'f', 2));
      }
      if (note.exact) {
        text += QLatin1Char('\n') + QCoreApplication::translate("LineNote", "Точно как в показании: делитель задан прямо в UART.");
      } else {
        const QString sign = note.offPercent > 0 ? QStringLiteral("+") : QString();
        text += QLatin1Char('\n') +
                QCoreApplication::translate("LineNote", "Отличие от показания: %1 %").arg(sign + locale.toString(note.offPercent, 'f', 3));
        if (note.marked && note.ownRate != 0) {
          text += QLatin1Char('\n') +
                  QCoreApplication::translate("LineNote", "Тактовая частота устройства не делится на эту скорость точнее; "
                     "показание предполагает ровно %1 бод.").arg(note.ownRate);
        } else if (note.marked) {
          text += QLatin1Char('\n') +
                  QCoreApplication::translate("LineNote", "Тактовая частота устройства не делится на эту скорость точнее; "
                     "показание предполагает ровно 115200 / делитель.");
        }
      }
      break;
  }
  return text;
}
