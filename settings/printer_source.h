// Where the settings window gets the installed printers from, so tests can give a fixed list.
#pragma once

#include <QString>

#include <vector>

namespace tulmo {

struct PrinterList {
    std::vector<QString> names;
    int defaultIndex = -1; // index of the default printer in names, -1 when there is none
};

class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    // The printers installed now, in the platform's order.
    [[nodiscard]] virtual PrinterList read() = 0;
};

// The platform's own printer list (local printers and printer connections).
class QtPrinterSource final : public PrinterSource {
public:
    [[nodiscard]] PrinterList read() override;
};

} // namespace tulmo
