// What the printer settings window needs to print a test ticket: the agent's own print backend
// behind a small interface, so the window knows nothing of it.
#pragma once

#include <QString>

#include <functional>

namespace tulmo {

class TestTicketPrinter {
public:
    virtual ~TestTicketPrinter() = default;
    // What done is told: whether it printed, and when it did not and the agent knows why (the
    // print tool missing), that reason in a few Persian words.
    using Done = std::function<void(bool printed, const QString &why)>;
    // Starts a one-page test ticket on printer (empty: the default printer) in copies and returns
    // at once; done runs later on the main thread from its event loop, once the print has ended.
    // done is not run when the agent ends first.
    virtual void printTestTicket(const QString &printer, int copies, Done done) = 0;
};

} // namespace tulmo
