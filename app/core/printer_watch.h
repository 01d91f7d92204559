// Asks the print system how the shown printers are, on a worker of its own every few seconds
// and at once after a failed print, and hands each answer to the main thread.
#pragma once

#include "app/core/agent_status.h"
#include "jobs/printer_condition.h"
#include "protocol/handback_queue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tulmo {

// The detail of a queue that refuses jobs without a message of its own.
inline constexpr const char *kNotAcceptingJobs = "not accepting jobs";

inline constexpr std::chrono::milliseconds kPrinterCheckInterval{4000};

// The status reason of what the print system says; nullopt when it could not be asked (what
// was known stays).
[[nodiscard]] std::optional<Reason> ReasonFromCondition(const PrinterCondition &condition);

class PrinterWatch {
public:
    // report runs on the main thread, through queue, for each printer read.
    // queuedJobs: what the print system holds for the printer, -1 when it does not tell.
    using ReportFn = std::function<void(const std::string &printer, const Reason &reason, int queuedJobs)>;

    PrinterWatch(std::shared_ptr<HandBackQueue> queue, std::unique_ptr<PrinterConditions> reader,
                 ReportFn report, std::chrono::milliseconds every = kPrinterCheckInterval);
    PrinterWatch(const PrinterWatch &) = delete;
    PrinterWatch &operator=(const PrinterWatch &) = delete;
    // Stops and joins the worker; answers still queued do nothing.
    ~PrinterWatch();

    // The printers to read ("" for the default printer).
    void setPrinters(std::vector<std::string> printers);
    // Reads them now rather than at the next turn.
    void checkNow();

private:
    void run(std::stop_token stop);

    std::shared_ptr<HandBackQueue> m_queue;
    std::unique_ptr<PrinterConditions> m_reader;
    ReportFn m_report;
    std::chrono::milliseconds m_every;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<std::string> m_printers;
    bool m_poked = false;
    std::shared_ptr<PrinterWatch *> m_self = std::make_shared<PrinterWatch *>(this);
    // Last: stopped and joined before the members it uses go.
    std::jthread m_worker;
};

} // namespace tulmo
