/*
 * Gives a font the Arabic-script glyphs Persian text needs. WithPersianGlyphs keeps a font that
 * already covers Arabic, or else moves it to an installed family that does.
 * UsePersianCapableAppFont runs the application's own font through it.
 */
#include "settings/persian_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace tulmo {

namespace {

bool HasArabicScript(const QString &family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Arabic);
}

} // namespace

QFont WithPersianGlyphs(QFont font)
{
    // QFontInfo gives the family the font resolves to, not the one asked for, so a missing family
    // that was quietly substituted is judged by its substitute.
    if (HasArabicScript(QFontInfo(font).family()))
        return font;
    const QStringList installed = QFontDatabase::families(QFontDatabase::Arabic);
    static const char *const kPreferred[] = {"Tahoma", "Vazirmatn", "Noto Sans Arabic", "Noto Naskh Arabic",
                                             "DejaVu Sans"};
    QString chosen;
    for (const char *name : kPreferred)
        if (installed.contains(QLatin1String(name))) {
            chosen = QLatin1String(name);
            break;
        }
    // With none of the preferred names installed, the first non-private Arabic family in the
    // database's order is taken.
    if (chosen.isEmpty()) {
        for (const QString &family : installed)
            if (!QFontDatabase::isPrivateFamily(family)) {
                chosen = family;
                break;
            }
    }
    // Only the family changes, so size and weight stay; with no Arabic family installed at all,
    // the font is returned as it came.
    if (!chosen.isEmpty())
        font.setFamilies({chosen});
    return font;
}

void UsePersianCapableAppFont()
{
    QApplication::setFont(WithPersianGlyphs(QApplication::font()));
}

} // namespace tulmo
