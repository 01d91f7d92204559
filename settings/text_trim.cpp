/*
 * Trims both ends by stepping begin forward and end back past codes up to 32.
 */
#include "settings/text_trim.h"

namespace tulmo {

QString TrimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    // Stopping at begin makes an all-blank text come back empty.
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace tulmo
