// The text of the error box, shown for errors that escape a window's handler.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace tulmo {

// The message with a full stop added, unless it is empty or already ends in '.' or a
// character of lower code.
[[nodiscard]] QString errorBoxText(const QString &message);

// Shows error's message in the error box (MessageBoxes::current().showError).
void showErrorBox(QWidget *parent, const std::exception &error);

} // namespace tulmo
