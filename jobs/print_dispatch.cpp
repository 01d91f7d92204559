#include "jobs/print_dispatch.h"

#include "platform/agent_error.h"
#include "token/invoice_token.h"

namespace tulmo {

PrintDispatch::PrintDispatch(const ClientValues &client, TDataModule1 &store, LogSink &log, PrintFn print,
                             PumpFn pump, ConfirmFn confirm)
    : m_client(client), m_store(store), m_log(log), m_print(std::move(print)), m_pump(std::move(pump)),
      m_confirm(std::move(confirm))
{
}

bool PrintDispatch::GoToPrint(int64_t id, int64_t finId, int64_t factorId)
{
    if (m_busy)
        throw AgentError("EInvalidOperation", "A print dispatch is already running");

    struct BusyScope {
        PrintDispatch &d;
        explicit BusyScope(PrintDispatch &dispatch) : d(dispatch) { d.m_busy = true; }
        ~BusyScope()
        {
            d.m_busy = false;
            if (d.onFinished)
                d.onFinished();
        }
    } busyScope(*this);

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
    Statement &printers = m_store.UniQuery2;
    printers.close();
    printers.setSql("select * from Printers");
    printers.open();

    if (printers.eof())
        return m_print(address, "", "1"); // one copy on the default printer

    // A job counts as printed only when every routed printer printed it: a kitchen ticket that
    // failed must not be reported as done because the next printer succeeded.
    bool allPrinted = true;
    while (!printers.eof()) {
        if (printers.fieldIsNull("PrintCount") || printers.fieldIsNull("PrinterName"))
            throw AgentError("EVariantTypeCastError",
                             "Could not convert variant of type (Null) into type (Int64)");
        const std::string copies = std::to_string(printers.fieldInt64("PrintCount"));
        const std::string printer = printers.fieldText("PrinterName");
        const bool printed = m_print(address, printer, copies);
        allPrinted = allPrinted && printed;
        m_log.addLog(std::string("DownloadAndPrintPDF> ") + (printed ? "-1" : "0"));
        m_pump(kPauseBetweenPrintersMs);
        printers.next();
        m_pump(0);
    }
    return allPrinted;
}

} // namespace tulmo
