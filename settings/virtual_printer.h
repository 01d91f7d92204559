// Which printers may not be routed: output-to-file, fax and placeholder printers.
#pragma once

#include <QString>

namespace tulmo {

// True when name is blank or names a PDF, XPS, fax, OneNote or dummy printer (any letter case).
[[nodiscard]] bool IsVirtualPrinter(const QString &name);

} // namespace tulmo
