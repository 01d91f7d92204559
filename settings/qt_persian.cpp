#include "settings/qt_persian.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tulmo {

QStringList QtPersianFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

bool LoadQtPersian(const QStringList &folders)
{
    for (const QString &folder : folders) {
        // Owned by the application: it is used for as long as the program runs.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral("qtbase_fa"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

} // namespace tulmo
