// The error box, shown for errors that escape a window's handler or a hand-back, and the guard
// every event handler and hand-back runs under: an error that escapes the work is shown, and the
// program carries on. No exception crosses Qt's event loop. One box at a time: an error that
// comes while any message box is open goes to the log instead of a box inside that box.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace tulmo {

// The message with a full stop added, unless it is empty or already ends in '.' or a
// character of lower code.
[[nodiscard]] QString ErrorBoxText(const QString &message);

// Where an error goes while a message box is open (the main window's log); unset: dropped.
void SetErrorFallback(std::function<void(const QString &text)> fallback);

// Shows error's message in the error box (MessageBoxes::current().showError), or hands it to the
// fallback while a message box is open.
void ShowErrorBox(QWidget *parent, const std::exception &error);

void RunGuarded(QWidget *parent, const std::function<void()> &work);

} // namespace tulmo
