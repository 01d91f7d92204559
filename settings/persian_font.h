// Fonts that have the Persian glyphs: the window asks for Segoe UI, which most Linux machines
// (and some Windows ones) lack; a substitute without Arabic script would show blank labels.
#pragma once

#include <QFont>

namespace tulmo {

// font itself when what it resolves to has Arabic script; else the same size and weight in an
// installed family that has it (well-known ones first). Unchanged when none is installed.
[[nodiscard]] QFont WithPersianGlyphs(QFont font);

// The application's font (message boxes, the close question) with the Persian glyphs.
void UsePersianCapableAppFont();

} // namespace tulmo
