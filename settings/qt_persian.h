// Qt's own texts (the buttons of message boxes, the context menus of edits) in Persian, from
// Qt's translation qtbase_fa.qm: looked for in Qt's translations folder, then in "translations"
// beside the program (the Windows ready folder). Without it they stay English.
#pragma once

#include <QStringList>

namespace tulmo {

// Where qtbase_fa.qm is looked for, in order.
[[nodiscard]] QStringList QtPersianFolders();
// Installs the first qtbase_fa.qm found in folders into the application; false, quietly, when
// there is none. Needs the application object.
bool LoadQtPersian(const QStringList &folders = QtPersianFolders());

} // namespace tulmo
