#include "settings/virtual_printer.h"
#include "settings/text_trim.h"

namespace tulmo {

namespace {

// Only A to Z are lowered, so a name's other letters are compared exactly as given.
QString lowerAsciiLetters(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

} // namespace

bool IsVirtualPrinter(const QString &name)
{
    const QString key = lowerAsciiLetters(TrimBlanksAndControls(name));
    if (key.isEmpty())
        return true;
    for (const char16_t *word : {u"pdf", u"xps", u"fax", u"onenote", u"dummy"}) {
        if (key.contains(QStringView(word)))
            return true;
    }
    return false;
}

} // namespace tulmo
