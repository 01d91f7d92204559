// Trimming as the settings window needs it: blanks and control characters at both ends.
#pragma once

#include <QString>

namespace tulmo {

// Drops every character of code 32 or below from both ends; inner ones stay.
[[nodiscard]] QString TrimBlanksAndControls(const QString &text);

} // namespace tulmo
