// What the printer settings window needs to print a test ticket: the agent's own print backend
// behind a small interface, so the window knows nothing of it.
#pragma once

#include <QString>

#include <functional>

namespace tulmo {

class TestTicketPrinter {
public:
    virtual ~TestTicketPrinter() = default;
    // Starts a one-page test ticket on printer (empty: the default printer) in copies and returns
    // at once; done(printed) runs later on the main thread from its event loop, once the print
    // has ended. done is not run when the agent ends first.
    virtual void printTestTicket(const QString &printer, int copies,
                                 std::function<void(bool printed)> done) = 0;
};

} // namespace tulmo
