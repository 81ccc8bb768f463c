#pragma once
// The program's message boxes. Both are modal for the whole application and
// return when the user has closed them.

#include <QString>
#include <exception>

class QWidget;

// The error icon and one OK button; `detail`, when not empty, beneath the text.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& caption,
                  const QString& detail = {});

// What the user sees of an error that escaped a handler: its message under the
// program's name. The program goes on afterwards.
void ShowExceptionBox(QWidget* parent, const QString& message);

// Runs `handler`; an exception escaping it is shown with ShowExceptionBox
// instead of ending the program.
template <typename Handler>
void RunShowingErrors(QWidget* parent, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowExceptionBox(parent, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowExceptionBox(parent, QStringLiteral("Unknown error"));
  }
}
