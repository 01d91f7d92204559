// A private CUPS scheduler for one test, started with tools/cups/private-cupsd and stopped by its
// pid when it goes. Its queues print through the capture backend into files the test reads.
#pragma once

#include <string>
#include <vector>

namespace tulmo::test {

class PrivateCups {
public:
    // Starts the scheduler with these queues (and this default, when given); keepHistory false:
    // PreserveJobHistory No. Throws std::runtime_error with the script's own words when it does
    // not start within its limit.
    explicit PrivateCups(const std::vector<std::string> &queues, const std::string &defaultQueue = {},
                         bool keepHistory = true);
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    const std::string &folder() const { return m_folder; }
    // What CUPS_SERVER is set to for the agent and the CUPS commands.
    std::string server() const { return m_folder + "/cups.sock"; }

    // Runs a CUPS command line (lpadmin, cupsdisable, lpstat ...) against this scheduler; its
    // exit code, with its output in *output when asked for.
    int run(const std::string &commandLine, std::string *output = nullptr) const;

    // The documents the capture backend filed for the queue, oldest job first.
    [[nodiscard]] std::vector<std::string> documents(const std::string &queue) const;
    // Pages of one filed document (the driver puts a PJL header before the PDF), -1 if unreadable.
    [[nodiscard]] static int pagesOf(const std::string &document);
    // Pages of all documents filed for the queue.
    [[nodiscard]] int pagesOn(const std::string &queue) const;
    // The options CUPS gave the backend with that document.
    [[nodiscard]] static std::string optionsOf(const std::string &document);

    // Ends the scheduler and starts it again on the same folder; false when it did not come back.
    [[nodiscard]] bool restart() const;

    // Adds a queue as the script does; false when CUPS refused it.
    [[nodiscard]] bool addQueue(const std::string &queue) const;

    // Makes the queue's backend fail every job with this reason, or work again.
    void failBackend(const std::string &queue, const std::string &reason) const;
    void repairBackend(const std::string &queue) const;

    // Jobs not yet finished, as lpstat lists them (empty when none).
    [[nodiscard]] std::string unfinishedJobs() const;

private:
    std::string m_folder;
};

} // namespace tulmo::test
