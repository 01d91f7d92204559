// The error box for errors that escape an event handler or a hand-back: the error's message
// (with a full stop added unless it already ends in "." or a lower character), the application
// title, an error icon and OK. The program then carries on.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace tulmo {

QString ErrorBoxText(const std::string &message);

// Runs work; any error it raises is shown in the error box and goes no further.
void RunGuarded(QWidget *parent, const std::function<void()> &work);

} // namespace tulmo
