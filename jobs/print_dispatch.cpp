#include "jobs/print_dispatch.h"

#include "jobs/store/job_prints.h"
#include "platform/agent_error.h"
#include "platform/text.h"
#include "token/invoice_token.h"

#include <optional>
#include <set>
#include <vector>

namespace tulmo {

namespace {

// One row of the routing table, read out before any printing so no cursor stays open while
// the pauses process events.
struct Route {
    int64_t id = 0;
    std::optional<int64_t> copies;
    std::optional<std::string> printer;
};

std::vector<Route> ReadRoutes(TDataModule1 &store)
{
    Statement &query = store.UniQuery2;
    query.close();
    query.setSql("select * from Printers");
    query.open();
    std::vector<Route> routes;
    for (; !query.eof(); query.next()) {
        Route route;
        route.id = query.fieldInt64("ID");
        if (!query.fieldIsNull("PrintCount"))
            route.copies = query.fieldInt64("PrintCount");
        if (!query.fieldIsNull("PrinterName"))
            route.printer = query.fieldText("PrinterName");
        routes.push_back(std::move(route));
    }
    query.close();
    return routes;
}

} // namespace

PrintDispatch::PrintDispatch(const ClientValues &client, TDataModule1 &store, JobGate &gate, LogSink &log,
                             PrintFn print, PumpFn pump, ConfirmFn confirm)
    : m_client(client), m_store(store), m_gate(gate), m_log(log), m_print(std::move(print)),
      m_pump(std::move(pump)), m_confirm(std::move(confirm))
{
}

bool PrintDispatch::GoToPrint(int64_t id, int64_t finId, int64_t factorId)
{
    const JobGate::DispatchScope busy(m_gate);

    m_log.addLog("GoToPrint");
    const std::string token =
        BuildInvoiceToken(m_client.tulmoId, factorId, finId, m_client.reportId, m_client.cipherKey);
    const std::string address = m_client.printPageUrl + "?token=" + token + "&typ=1";

    if (!printOnRoutes(id, address))
        return false;

    Statement &query = m_store.UniQuery2;
    query.close();
    query.setSql("update jobs set jStatus = 1 where id=:id");
    query.bindInt64("id", id);
    query.execute();
    m_confirm(id);
    return true;
}

bool PrintDispatch::printOn(int64_t id, const std::string &key, const std::string &address,
                            const std::string &printer, const std::string &copies)
{
    const bool printed = m_print(address, printer, copies);
    if (printed) {
        // Committed before anything else happens, so no later failure or restart prints the
        // job on this printer again.
        RecordPrinted(m_store, id, key);
    } else {
        const std::string name =
            TrimBlanksAndControls(printer).empty() ? "[Windows Default Printer]" : printer;
        m_log.addLog("Print failed on " + name + " for job " + std::to_string(id) +
                     "; it is tried again at the next listing");
    }
    return printed;
}

bool PrintDispatch::printOnRoutes(int64_t id, const std::string &address)
{
    const std::vector<Route> routes = ReadRoutes(m_store);
    const std::set<std::string> done = PrintedOn(m_store, id);
    if (routes.empty()) {
        // One copy on the default printer.
        return done.contains(kDefaultPrinterKey) || printOn(id, kDefaultPrinterKey, address, "", "1");
    }

    // A job counts as printed only when every routed printer printed it, each exactly once: a
    // printer that printed it already is passed over, one that failed is tried again at the next
    // listing while the others don't repeat the ticket.
    bool allPrinted = true;
    for (const Route &route : routes) {
        if (!route.copies || !route.printer)
            throw AgentError("EVariantTypeCastError",
                             "Could not convert variant of type (Null) into type (Int64)");
        const std::string key = RoutePrintKey(route.id);
        if (done.contains(key)) {
            m_log.addLog("Already printed on " + *route.printer + " for job " + std::to_string(id));
            continue;
        }
        const bool printed = printOn(id, key, address, *route.printer, std::to_string(*route.copies));
        allPrinted = allPrinted && printed;
        m_log.addLog(std::string("DownloadAndPrintPDF> ") + (printed ? "-1" : "0"));
        m_pump(kPauseBetweenPrintersMs);
        m_pump(0);
    }
    return allPrinted;
}

} // namespace tulmo
