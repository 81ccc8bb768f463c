#pragma once
// The read-out's tooltip: what the selected port's line carries, in words.

#include <QLocale>
#include <QString>

#include "line/line_note.h"

QString LineNoteText(const talmir::line::LineNote& note, const QLocale& locale);
