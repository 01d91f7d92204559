// The guard every event handler and hand-back runs under: an error that escapes the work is
// shown in the error box, and the program carries on. No exception crosses Qt's event loop.
#pragma once

#include <functional>

class QWidget;

namespace tulmo {

void RunGuarded(QWidget *parent, const std::function<void()> &work);

} // namespace tulmo
