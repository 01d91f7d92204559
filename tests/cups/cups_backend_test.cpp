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
#include <optional>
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

// Polls the condition until it holds or 10 s pass.
bool WaitFor(const std::function<bool()> &condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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

TEST(CupsEarlierJob, CompletedIsRecordedQueuedIsWaitedForAndTheRestPrintsAgain)
{
    const struct {
        std::optional<int> state;
        EarlierJobAction action;
    } cases[] = {
        {IPP_JSTATE_COMPLETED, EarlierJobAction::RecordPrinted},
        {IPP_JSTATE_PENDING, EarlierJobAction::Wait},
        {IPP_JSTATE_HELD, EarlierJobAction::Wait},
        {IPP_JSTATE_PROCESSING, EarlierJobAction::Wait},
        {IPP_JSTATE_STOPPED, EarlierJobAction::Wait},
        {IPP_JSTATE_CANCELED, EarlierJobAction::PrintAgain},
        {IPP_JSTATE_ABORTED, EarlierJobAction::PrintAgain},
        {std::nullopt, EarlierJobAction::PrintAgain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state ? std::to_string(*c.state) : "unknown");
        EXPECT_EQ(ActionForEarlierJob(c.state), c.action);
    }
}

// What the backend handed over: each accepted print, and how often it said one ended unprinted.
struct NotesSeen final : SpoolNotes {
    void accepted(const SpooledPrint &print) override { prints.push_back(print); }
    void ended() override { ++endings; }
    std::vector<SpooledPrint> prints;
    int endings = 0;
};

TEST_F(CupsBackendTest, PrintNotedHandsOverTheAcceptedJobBeforeWaitingForIt)
{
    NotesSeen notes;
    CupsBackend backend(m_log, m_cups->server());
    ASSERT_EQ(backend.printNoted(m_pdf, "", 1, notes), RoutePrint::Printed) << joined(m_log.lines());
    ASSERT_EQ(notes.prints.size(), 1u);
    EXPECT_EQ(notes.prints[0].queue, "Counter"); // the default printer's own name
    EXPECT_EQ(notes.prints[0].jobId, 1);
    EXPECT_EQ(notes.prints[0].document, "invoice.pdf");
    EXPECT_EQ(notes.endings, 0);

    // A stopped queue keeps it: left there at once, noted, never cancelled; it prints once the
    // queue runs.
    ASSERT_EQ(m_cups->run("cupsdisable -r 'out of paper' Kitchen"), 0);
    CupsBackend patient(m_log, m_cups->server(), 30000);
    EXPECT_EQ(patient.printNoted(m_pdf, "Kitchen", 1, notes), RoutePrint::Held) << joined(m_log.lines());
    ASSERT_EQ(notes.prints.size(), 2u);
    EXPECT_EQ(notes.endings, 0);
    EXPECT_NE(m_cups->unfinishedJobs(), "");
    ASSERT_EQ(m_cups->run("cupsenable Kitchen"), 0);
    EXPECT_TRUE(WaitFor([&] { return m_cups->unfinishedJobs().empty(); }));
    EXPECT_EQ(m_cups->documents("Kitchen").size(), 1u);
}

// A job an earlier run left in CUPS, by what CUPS says of it: what settling it returns, the line
// it logs, and what comes out on the queue in the end.
TEST_F(CupsBackendTest, EarlierJobIsRecordedWaitedForOrPrintedAgainByWhatCupsSays)
{
    PrivateCups &cups = *m_cups;
    // Submits the invoice as a dead agent's print would have been, and gives its id.
    const auto submit = [&](const std::string &queue, const std::string &title) {
        std::string output;
        EXPECT_EQ(cups.run("lp -d " + queue + " -t " + title + " " + m_pdf, &output), 0) << output;
        const size_t dash = output.find(queue + "-");
        return dash == std::string::npos ? -1 : std::atoi(output.c_str() + dash + queue.size() + 1);
    };
    const auto settled = [&] { return WaitFor([&] { return cups.unfinishedJobs().empty(); }); };
    struct Case {
        const char *name;
        std::function<SpooledPrint()> leave; // leaves the job in CUPS
        EarlierPrint outcome;
        int endings; // notes told it ended unprinted
        std::string line; // logged, with the job's name put for %
        size_t documents; // on Kitchen in the end
    };
    // The note goes whenever CUPS showed the job will not print; a printed one goes with its record.
    const Case cases[] = {
        {"completed",
         [&] {
             const int id = submit("Kitchen", "doc-a");
             EXPECT_TRUE(settled());
             return SpooledPrint{"Kitchen", id, "doc-a"};
         },
         EarlierPrint::Printed, 0, "% noted earlier completed; recorded as printed.", 1},
        // A stopped queue keeps it: left there, not waited for; it prints once the queue runs.
        {"pending in a stopped queue",
         [&] {
             EXPECT_EQ(cups.run("cupsdisable -r 'out of paper' Kitchen"), 0);
             return SpooledPrint{"Kitchen", submit("Kitchen", "doc-b"), "doc-b"};
         },
         EarlierPrint::Held, 0,
         "% noted earlier is still pending in a queue that can't print now (printer stopped", 1},
        {"cancelled",
         [&] {
             EXPECT_EQ(cups.run("cupsdisable Kitchen"), 0);
             const int id = submit("Kitchen", "doc-d");
             EXPECT_EQ(cups.run("cancel " + std::to_string(id)), 0);
             EXPECT_EQ(cups.run("cupsenable Kitchen"), 0);
             return SpooledPrint{"Kitchen", id, "doc-d"};
         },
         EarlierPrint::PrintAgain, 1, "% noted earlier was cancelled", 0},
        {"aborted",
         [&] {
             cups.failBackend("Kitchen", "paper jam");
             const int id = submit("Kitchen", "doc-e");
             EXPECT_TRUE(settled());
             cups.repairBackend("Kitchen");
             return SpooledPrint{"Kitchen", id, "doc-e"};
         },
         EarlierPrint::PrintAgain, 1, "% noted earlier was aborted (", 0},
        // Neither CUPS's history nor its events know it: printed once more at most, by the caller.
        {"unknown to CUPS",
         [] {
             return SpooledPrint{"Kitchen", 999, "doc-f"};
         },
         EarlierPrint::Unknown, 0, "% noted earlier is unknown to CUPS (", 0},
        // A scheduler whose state was reset gave the id to another print.
        {"another document under its id",
         [&] {
             const int id = submit("Kitchen", "doc-other");
             EXPECT_TRUE(settled());
             return SpooledPrint{"Kitchen", id, "doc-g"};
         },
         EarlierPrint::Unknown, 0,
         "% noted earlier is unknown to CUPS (job %id is now another document; ", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const size_t before = cups.documents("Kitchen").size();
        const SpooledPrint earlier = c.leave();
        ASSERT_GT(earlier.jobId, 0);
        const std::string job = "CUPS job Kitchen-" + std::to_string(earlier.jobId);
        std::string line = c.line;
        line.replace(line.find('%'), 1, job);
        if (const size_t id = line.find("%id"); id != std::string::npos)
            line.replace(id, 3, std::to_string(earlier.jobId));

        CupsBackend backend(m_log, cups.server(), 30000);
        NotesSeen notes;
        const EarlierPrint outcome = backend.settleEarlier(earlier, notes);
        EXPECT_EQ(outcome, c.outcome) << joined(m_log.lines());
        EXPECT_EQ(notes.endings, c.endings);
        EXPECT_TRUE(notes.prints.empty());
        EXPECT_TRUE(hasLineStartingWith(m_log.lines(), line)) << joined(m_log.lines());
        // A held one comes out once its queue runs again.
        if (outcome == EarlierPrint::Held) {
            EXPECT_EQ(cups.run("cupsenable Kitchen"), 0);
        }
        EXPECT_TRUE(settled());
        EXPECT_EQ(cups.documents("Kitchen").size() - before, c.documents);
        EXPECT_EQ(cups.unfinishedJobs(), "");
    }
}

TEST(CupsBackend, EarlierJobOnAnUnreachableSchedulerFailsAndIsAskedAboutAgain)
{
    RecordingLog log;
    CupsBackend backend(log, "/nonexistent/tulmo/cups.sock");
    NotesSeen notes;
    EXPECT_EQ(backend.settleEarlier({"Kitchen", 17, "doc"}, notes), EarlierPrint::Failed);
    EXPECT_EQ(notes.endings, 0);
    EXPECT_TRUE(hasLineStartingWith(log.lines(),
                                    "CUPS job Kitchen-17 noted earlier: cannot connect to "
                                    "the CUPS server /nonexistent/tulmo/cups.sock: "))
        << joined(log.lines());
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
