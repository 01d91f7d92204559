// The CUPS backend against a private scheduler: copies of every page on the named or default
// queue, CUPS's own reason for each failure, and a job past the time limit cancelled in CUPS.
#include "invoice_pdf.h"
#include "jobs/cups_backend.h"
#include "jobs/print_backend.h"
#include "tests/cups/private_cups.h"
#include "tests/support/recording_log.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace tulmo {
namespace {

namespace fs = std::filesystem;
using test::PrivateCups;
using test::RecordingLog;

bool hasLineStartingWith(const std::vector<std::string> &lines, const std::string &prefix)
{
    for (const std::string &line : lines)
        if (line.starts_with(prefix))
            return true;
    return false;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

class CupsBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cups = std::make_unique<PrivateCups>(std::vector<std::string>{"Kitchen", "Counter"}, "Counter");
        m_pdf = m_cups->folder() + "/invoice.pdf";
        std::ofstream(m_pdf, std::ios::binary) << fake::InvoicePdf({"Tulmo invoice", "factorId 7"}, 2);
    }

    bool print(const std::string &printer, int copies, uint32_t timeoutMs = 30000)
    {
        CupsBackend backend(m_log, m_cups->server(), timeoutMs);
        return backend.print(m_pdf, printer, copies);
    }

    std::unique_ptr<PrivateCups> m_cups;
    std::string m_pdf;
    RecordingLog m_log;
};

TEST_F(CupsBackendTest, PrintsTheCopiesOfEveryPageAndReturnsWhenCupsCompletedTheJob)
{
    ASSERT_TRUE(print("Kitchen", 2));
    // Returned only once the job completed, so its output is there already.
    EXPECT_EQ(m_log.lines(), (std::vector<std::string>{"Starting CUPS print...", "Printer: Kitchen",
                                                       "Copies: 2", "Print job submitted to CUPS. JobId=1",
                                                       "CUPS job Kitchen-1 completed."}));
    const auto kitchen = m_cups->documents("Kitchen");
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_EQ(PrivateCups::pagesOf(kitchen[0]), 4);
    EXPECT_NE(PrivateCups::optionsOf(kitchen[0]).find("print-scaling=fit"), std::string::npos)
        << PrivateCups::optionsOf(kitchen[0]);

    ASSERT_TRUE(print("Counter", 1));
    EXPECT_EQ(m_cups->pagesOn("Counter"), 2);
    EXPECT_EQ(m_cups->pagesOn("Kitchen"), 4);
}

TEST_F(CupsBackendTest, BlankPrinterNamePrintsOnTheDefaultDestination)
{
    ASSERT_TRUE(print(" \t", 1)) << joined(m_log.lines());
    const auto lines = m_log.lines();
    EXPECT_EQ(lines[1], "Printer: [CUPS Default Printer]");
    EXPECT_TRUE(m_log.contains("CUPS default printer: Counter")) << joined(lines);
    EXPECT_TRUE(m_log.contains("CUPS job Counter-1 completed.")) << joined(lines);
    EXPECT_EQ(m_cups->pagesOn("Counter"), 2);
    EXPECT_TRUE(m_cups->documents("Kitchen").empty());
}

// Each fault fails the print with CUPS's reason and leaves no output; once it is cleared the
// same print comes out once.
TEST_F(CupsBackendTest, FaultsFailWithCupsReasonAndNothingComesOut)
{
    struct Case {
        const char *name;
        std::string printer;
        std::function<void()> makeFault;
        std::string expectedLine; // a log line that starts with this
        std::string reason;       // and holds CUPS's reason
        std::function<void()> clearFault;
    };
    PrivateCups &cups = *m_cups;
    const Case cases[] = {
        {"missing queue", "Bar", [] {}, "CUPS print failed: The printer or class does not exist.", "",
         [&] { ASSERT_TRUE(cups.addQueue("Bar")); }},
        {"queue rejecting jobs", "Kitchen",
         [&] { ASSERT_EQ(cups.run("cupsreject -r 'closed for cleaning' Kitchen"), 0); },
         "CUPS print failed: ", "closed for cleaning", [&] { ASSERT_EQ(cups.run("cupsaccept Kitchen"), 0); }},
        {"failing backend", "Counter", [&] { cups.failBackend("Counter", "paper jam"); }, "CUPS job Counter-",
         "paper jam", [&] { cups.repairBackend("Counter"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        c.makeFault();
        EXPECT_FALSE(print(c.printer, 2));
        const auto lines = m_log.lines();
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string &l) { return l.starts_with(c.expectedLine); });
        ASSERT_NE(line, lines.end()) << joined(lines);
        EXPECT_NE(line->find(c.reason), std::string::npos) << *line;
        EXPECT_TRUE(m_cups->documents(c.printer).empty());
        EXPECT_EQ(m_cups->unfinishedJobs(), "");
        c.clearFault();
        EXPECT_TRUE(print(c.printer, 2)) << joined(m_log.lines());
        EXPECT_EQ(m_cups->documents(c.printer).size(), 1u);
        EXPECT_EQ(m_cups->pagesOn(c.printer), 4);
    }
}

TEST_F(CupsBackendTest, JobNotCompletedInTimeIsCancelledAndNeverComesOutLater)
{
    ASSERT_EQ(m_cups->run("cupsdisable Kitchen"), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(print("Kitchen", 1, 1000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    const auto lines = m_log.lines();
    EXPECT_TRUE(hasLineStartingWith(
        lines, "CUPS job Kitchen-1 not completed within 1000 ms (pending; printer stopped"))
        << joined(lines);
    EXPECT_TRUE(m_log.contains("Timed-out CUPS job Kitchen-1 was cancelled.")) << joined(lines);
    EXPECT_EQ(m_cups->unfinishedJobs(), "");

    // With the queue running again, the next job comes out and the cancelled one does not.
    ASSERT_EQ(m_cups->run("cupsenable Kitchen"), 0);
    m_log.clear();
    ASSERT_TRUE(print("Kitchen", 1)) << joined(m_log.lines());
    const auto kitchen = m_cups->documents("Kitchen");
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_EQ(fs::path(kitchen[0]).filename(), "job-2.pdf");
}

TEST_F(CupsBackendTest, PrintsFromWorkerThreadsSideBySide)
{
    bool kitchen = false;
    bool counter = false;
    {
        std::jthread first([&] { kitchen = print("Kitchen", 2); });
        std::jthread second([&] { counter = print("Counter", 3); });
    }
    EXPECT_TRUE(kitchen) << joined(m_log.lines());
    EXPECT_TRUE(counter) << joined(m_log.lines());
    EXPECT_EQ(m_cups->pagesOn("Kitchen"), 4);
    EXPECT_EQ(m_cups->pagesOn("Counter"), 6);
}

TEST(CupsBackend, UnreachableSchedulerFailsAtOnce)
{
    RecordingLog log;
    CupsBackend backend(log, "/nonexistent/tulmo/cups.sock");
    EXPECT_FALSE(backend.print("/nonexistent/invoice.pdf", "Kitchen", 1));
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("CUPS print failed: cannot connect to the CUPS server "
                                         "/nonexistent/tulmo/cups.sock: "))
        << joined(lines);
}

TEST_F(CupsBackendTest, NoDefaultDestinationFailsWithItsReason)
{
    ASSERT_EQ(m_cups->run("lpadmin -x Counter"), 0);
    EXPECT_FALSE(print("", 1));
    EXPECT_TRUE(hasLineStartingWith(m_log.lines(), "CUPS print failed: no default printer: "))
        << joined(m_log.lines());
}

// The print tool beside the executable wins; without it the agent prints through CUPS.
TEST_F(CupsBackendTest, ToolBesideTheExecutableWinsAndCupsPrintsWithoutIt)
{
    ::setenv("CUPS_SERVER", m_cups->server().c_str(), 1);
    cupsSetServer(nullptr); // read CUPS_SERVER afresh
    const std::string toolDir = m_cups->folder() + "/tool";
    fs::create_directories(toolDir);
    const auto backend = MakePrintBackend(m_log, toolDir);

    EXPECT_TRUE(backend->ready());
    EXPECT_TRUE(backend->print(m_pdf, "Kitchen", 1)) << joined(m_log.lines());
    EXPECT_EQ(m_log.lines().front(), "Starting CUPS print...");
    EXPECT_EQ(m_cups->documents("Kitchen").size(), 1u);

    m_log.clear();
    fs::copy_file(FAKE_PRINT_TOOL, toolDir + "/SumatraPDF.exe");
    ::setenv("FAKE_PRINT_OUT_DIR", (m_cups->folder() + "/tool-out").c_str(), 1);
    ::setenv("FAKE_PRINT_LOG", (m_cups->folder() + "/tool.jsonl").c_str(), 1);
    EXPECT_TRUE(backend->ready());
    EXPECT_TRUE(backend->print(m_pdf, "Kitchen", 1)) << joined(m_log.lines());
    EXPECT_EQ(m_log.lines().front(), "Starting SumatraPDF silent print...");
    EXPECT_EQ(m_cups->documents("Kitchen").size(), 1u);
    ::unsetenv("FAKE_PRINT_OUT_DIR");
    ::unsetenv("FAKE_PRINT_LOG");
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

} // namespace
} // namespace tulmo
