#pragma once
// The program's message boxes. Both are modal for the whole application and
// return when the user has closed them.

#include <QString>

class QWidget;

// The error icon and one OK button.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& caption);

// What the user sees of an error that escaped a handler: its message under the
// program's name. The program goes on afterwards.
void ShowExceptionBox(QWidget* parent, const QString& message);
