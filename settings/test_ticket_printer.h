// What the printer settings window needs to print a test ticket: the agent's own print backend
// behind a small interface, so the window knows nothing of it.
#pragma once

#include <QString>

namespace tulmo {

class TestTicketPrinter {
public:
    virtual ~TestTicketPrinter() = default;
    // Prints a one-page test ticket on printer (empty: the default printer) in copies; true
    // when it printed. Returns once the print has ended; the window stays alive meanwhile.
    [[nodiscard]] virtual bool printTestTicket(const QString &printer, int copies) = 0;
};

} // namespace tulmo
