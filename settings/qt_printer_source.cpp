#include "settings/printer_source.h"

#include <QPrinterInfo>

namespace tulmo {

PrinterList QtPrinterSource::read()
{
    PrinterList list;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    list.names.assign(names.begin(), names.end());
    // With printers installed but none the default, the name is empty and nothing matches.
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    if (!defaultName.isEmpty())
        list.defaultIndex = static_cast<int>(names.indexOf(defaultName));
    return list;
}

} // namespace tulmo
