#include "jobs/print_dispatch.h"

#include "platform/agent_error.h"
#include "token/invoice_token.h"

#include <optional>
#include <vector>

namespace tulmo {

namespace {

// One row of the routing table, read out before any printing so no cursor stays open while
// the pauses process events.
struct Route {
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

    if (!printOnRoutes(address))
        return false;

    Statement &query = m_store.UniQuery2;
    query.close();
    query.setSql("update jobs set jStatus = 1 where id=:id");
    query.bindInt64("id", id);
    query.execute();
    m_confirm(id);
    return true;
}

bool PrintDispatch::printOnRoutes(const std::string &address)
{
    const std::vector<Route> routes = ReadRoutes(m_store);
    if (routes.empty())
        return m_print(address, "", "1"); // one copy on the default printer

    // A job counts as printed only when every routed printer printed it: a kitchen ticket that
    // failed must not be reported as done because the next printer succeeded.
    bool allPrinted = true;
    for (const Route &route : routes) {
        if (!route.copies || !route.printer)
            throw AgentError("EVariantTypeCastError",
                             "Could not convert variant of type (Null) into type (Int64)");
        const bool printed = m_print(address, *route.printer, std::to_string(*route.copies));
        allPrinted = allPrinted && printed;
        m_log.addLog(std::string("DownloadAndPrintPDF> ") + (printed ? "-1" : "0"));
        m_pump(kPauseBetweenPrintersMs);
        m_pump(0);
    }
    return allPrinted;
}

} // namespace tulmo
