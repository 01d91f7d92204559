/*
 * Tests the path from an invoice address to a printed PDF: first the pure helpers (the outcome
 * table for an earlier spooled print, the parsing of the copies text, the argument list for the
 * print tool), then PdfPrinter end to end against a loopback httplib server and a fake print tool
 * installed under the real tool's file name. Environment variables point the temporary folder into
 * the test's own folder and steer the fake tool, which writes one JSON line of arguments per run
 * and leaves the file it printed in an out folder per printer. Each test judges the outcome by the
 * RecordingLog lines, that record, the out folder and what is left in the temporary folder.
 */
#include "jobs/pdf_download.h"
#include "jobs/pdf_print.h"
#include "platform/agent_error.h"
#include "platform/paths.h"
#include "tests/jobs/print_tool_support.h"
#include "tests/support/closed_port.h"
#include "tests/support/recording_log.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using tulmo::PdfPrinter;
using tulmo::test::ClosedLoopbackPort;
using tulmo::test::EnvGuard;
using tulmo::test::readFileText;
using tulmo::test::RecordingLog;
using tulmo::test::TempFolder;

// Begins with the "%PDF-" header the download check looks for; its byte count appears in the
// success line of the log.
const std::string kPdf = "%PDF-1.4\n%test invoice\n";

// Bodies a download may bring, and whether each may reach the printer.
struct BodyCase {
    const char *name;
    std::string body;
    bool printed;
    // The body as the failure line shows it: bytes outside printable text become \xHH in
    // upper-case hex, and at most 40 bytes are shown, so the proxy notice (22 letters, CR, LF,
    // then 100 x) stops after 16 x, while the 39-byte login page is shown whole.
    const char *shown; // the start shown in the failure line
};
// A body's index in this array is the number in its /body/N address, so the order of the rows
// fixes which route serves which body.
const BodyCase kBodies[] = {
    {"pdf", kPdf, true, ""},
    {"white space first", std::string(" \t\r\n\f\0", 6) + kPdf, true, ""},
    {"login page", "<html><body>Please log in</body></html>", false,
     "<html><body>Please log in</body></html>"},
    {"proxy notice", "Access denied by proxy\r\n" + std::string(100, 'x'), false,
     "Access denied by proxy\\x0D\\x0Axxxxxxxxxxxxxxxx"},
    {"no dash", "%PDF1.4\n", false, "%PDF1.4\\x0A"},
    {"lower case", "%pdf-1.4\n", false, "%pdf-1.4\\x0A"},
    {"byte order mark", "\xEF\xBB\xBF%PDF-1.4", false, "\\xEF\\xBB\\xBF%PDF-1.4"},
    {"header late", "x%PDF-1.4", false, "x%PDF-1.4"},
    {"too short", "%PDF", false, "%PDF"},
};

// A path as the print tool's record writes it: JSON string text.
std::string jsonText(const std::string &path)
{
    // Doubles each backslash, the only escaping a Windows path needs in JSON string text; a POSIX
    // path comes back unchanged.
    return std::regex_replace(path, std::regex(R"(\\)"), R"(\\)");
}

// A backend whose earlier prints come to the given outcome; counts what it was asked.
struct SettlingBackend final : tulmo::PrintBackend {
    bool ready() override { return true; }
    bool print(const std::string &, const std::string &, int) override { return true; }
    // Counts the calls so the table can check that an earlier print is asked about exactly once,
    // and never when there is none.
    tulmo::EarlierPrint settleEarlier(const tulmo::SpooledPrint &, tulmo::SpoolNotes &) override
    {
        ++settled;
        return outcome;
    }
    // Stays Unknown in the "none" row, where settleEarlier is never called anyway.
    tulmo::EarlierPrint outcome = tulmo::EarlierPrint::Unknown;
    int settled = 0;
};

// Keeps every accepted print so the table can read the note given to the new print and its
// unknownReprints count.
struct NotesKept final : tulmo::SpoolNotes {
    void accepted(const tulmo::SpooledPrint &print) override { prints.push_back(print); }
    void ended() override { ++endings; }
    std::vector<tulmo::SpooledPrint> prints;
    int endings = 0;
};

// What an earlier print's outcome leads to: printing anew only when it did not come out, and,
// when the print system can't tell, once more at most; only a new print costs the others a pause.
TEST(PrintRouteThrough, EarlierPrintsTable)
{
    using tulmo::EarlierPrint;
    using tulmo::RoutePrint;
    // In every row the second field of attempt is true exactly when printsAnew is 1, and the third
    // only in the two unknown rows.
    const struct {
        const char *name;
        std::optional<EarlierPrint> earlier; // none: no earlier print
        int reprints;                        // its count of reprints
        int printsAnew;
        tulmo::RouteAttempt attempt;
        // Only an unknown outcome seen for the first time (reprints 0) marks the new print with 1,
        // which the "unknown after a reprint" row then turns into no reprint at all.
        int markedReprints; // on the new print's note
    } cases[] = {
        {"none", std::nullopt, 0, 1, {RoutePrint::Printed, true, false}, 0},
        {"printed", EarlierPrint::Printed, 0, 0, {RoutePrint::Printed, false, false}, 0},
        {"failed", EarlierPrint::Failed, 0, 0, {RoutePrint::Failed, false, false}, 0},
        {"held", EarlierPrint::Held, 0, 0, {RoutePrint::Held, false, false}, 0},
        {"print again", EarlierPrint::PrintAgain, 0, 1, {RoutePrint::Printed, true, false}, 0},
        {"unknown, first time", EarlierPrint::Unknown, 0, 1, {RoutePrint::Printed, true, true}, 1},
        {"unknown after a reprint", EarlierPrint::Unknown, 1, 0, {RoutePrint::Printed, false, true}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        SettlingBackend backend;
        NotesKept notes;
        // Only a row with an earlier print sets the outcome; the default Unknown is never reached
        // otherwise.
        if (c.earlier)
            backend.outcome = *c.earlier;
        std::optional<tulmo::SpooledPrint> earlier;
        if (c.earlier)
            earlier = tulmo::SpooledPrint{"Kitchen", 42, "doc-a", c.reprints};
        int printed = 0;
        const tulmo::RouteAttempt attempt =
            tulmo::PrintRouteThrough(backend, log, earlier, notes, [&](tulmo::SpoolNotes &given) {
                ++printed;
                given.accepted(tulmo::SpooledPrint{"Kitchen", 43, "doc-b"});
                return RoutePrint::Printed;
            });
        EXPECT_EQ(printed, c.printsAnew);
        EXPECT_EQ(attempt, c.attempt);
        EXPECT_EQ(backend.settled, c.earlier ? 1 : 0);
        // The notes hold only what the callback accepted, so their size must match the count of
        // new prints.
        ASSERT_EQ(notes.prints.size(), static_cast<size_t>(c.printsAnew));
        if (c.printsAnew) {
            EXPECT_EQ(notes.prints[0].unknownReprints, c.markedReprints);
        }
    }
}

// A copies text counts only as a whole decimal int above zero, after trimming surrounding blanks
// and an optional plus sign: "2147483648" overflows, "0x10" and "4 4" are not whole numbers, and
// each of these, like zero or a negative, falls back to 1.
TEST(PrintCopies, Table)
{
    struct Case {
        const char *text;
        int copies;
    } cases[] = {{"3", 3},
                 {"0", 1},
                 {"-2", 1},
                 {"abc", 1},
                 {"", 1},
                 {"2147483648", 1},
                 {"99999999999", 1},
                 {" 4 ", 4},
                 {"\t4\r\n", 4},
                 {"+5", 5},
                 {"2147483647", 2147483647},
                 {"-2147483648", 1},
                 {"4x", 1},
                 {"4 4", 1},
                 {"0x10", 1},
                 {"-", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(tulmo::ParsePrintCopies(c.text), c.copies) << '"' << c.text << '"';
}

// Copies go in as "Nx,fit" and the file path is always last; a name is passed with its blanks
// kept.
TEST(PrintArguments, NamedAndDefaultPrinter)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(
        tulmo::BuildPrintArguments("Kitchen", 2, "/t/a.pdf"),
        (V{"-print-to", "Kitchen", "-print-settings", "2x,fit", "-silent", "-exit-when-done", "/t/a.pdf"}));
    // The name goes as it is, blanks included; only a blank name means the default printer.
    EXPECT_EQ(
        tulmo::BuildPrintArguments(" Bar 1 ", 1, "/t/a.pdf"),
        (V{"-print-to", " Bar 1 ", "-print-settings", "1x,fit", "-silent", "-exit-when-done", "/t/a.pdf"}));
    // A name made only of blanks, tabs included, switches to the default-printer flag and drops
    // the name argument.
    for (const char *blank : {"", "   ", "\t"})
        EXPECT_EQ(
            tulmo::BuildPrintArguments(blank, 3, "/t/a.pdf"),
            (V{"-print-to-default", "-print-settings", "3x,fit", "-silent", "-exit-when-done", "/t/a.pdf"}));
}

// A loopback invoice server, a temporary folder of our own and the fake tool as SumatraPDF.exe.
class PdfPrintTest : public ::testing::Test {
protected:
    // Builds a fresh tool folder, temporary folder, print record and loopback server for each
    // test; the server routes cover good, odd-typed, failing, redirecting, chosen-body and
    // oversized replies.
    void SetUp() override
    {
        m_toolDir = m_dir.file("tool dir");
        m_tool = tulmo::test::installFakePrintTool(m_toolDir);
        m_tmp = m_dir.file("tmp");
        std::filesystem::create_directories(m_tmp);
        m_printLog = m_dir.file("print.jsonl");
        // Both names are set so the temporary PDF lands in m_tmp on every platform, which
        // tempFiles and the path pattern rely on.
        m_env.set("TMPDIR", m_tmp);
        m_env.set("TMP", m_tmp); // where Windows looks

        m_env.set("FAKE_PRINT_LOG", m_printLog);
        m_env.set("FAKE_PRINT_OUT_DIR", m_dir.file("out"));
        // Cleared so a value left in the outside environment cannot change the fake tool's exit
        // code, delay or failing printers.
        for (const char *name : {"FAKE_PRINT_EXIT", "FAKE_PRINT_SLEEP_MS", "FAKE_PRINT_FAIL_PRINTERS"})
            m_env.unset(name);
        // With no proxy set, the client reaches the loopback server directly.
        for (const char *name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            m_env.unset(name);

        m_server.Get("/invoice.pdf", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(kPdf, "application/pdf");
        });
        // The same type in other letter case must raise no warning.
        m_server.Get("/upper.pdf", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(kPdf, "Application/PDF");
        });
        // A parameter after the type makes it differ from application/pdf, which must warn yet
        // still print.
        m_server.Get("/charset.pdf", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(kPdf, "application/pdf; charset=binary");
        });
        m_server.Get("/empty", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("", "application/pdf");
        });
        m_server.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("<html>no such invoice</html>", "text/html");
        });
        m_server.Get("/redirect", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/invoice.pdf");
        });
        // A redirect that leaves HTTP for a local file must end as a transport failure, not a read
        // of that file.
        m_server.Get("/to-file", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("file:///etc/passwd");
        });
        // Bodies answered 200 as application/pdf, by name (see kBodies).
        m_server.Get(R"(/body/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            // The number in the path picks the kBodies row, each served as 200 application/pdf.
            res.set_content(kBodies[std::stoul(req.matches[1])].body, "application/pdf");
        });
        m_server.Get("/headers", [this](const httplib::Request &req, httplib::Response &res) {
            m_seenHeaders = req.headers;
            res.set_content(kPdf, "application/pdf");
        });
        // Bodies of n bytes, with a Content-Length or streamed without one, made as they are sent.
        const auto provide = [](size_t total) {
            // Produces blocks of '%' on demand; n is the smaller of 64 KiB and what remains, so
            // 52428801 bytes go out as 800 full blocks and then one byte.
            return [total](size_t offset, size_t, httplib::DataSink &sink) {
                const std::string block(64 * 1024, '%');
                const size_t n = std::min(block.size(), total - offset);
                return sink.write(block.data(), n);
            };
        };
        // Announces the full size in Content-Length before any byte is sent.
        m_server.Get(R"(/announced/(\d+))", [provide](const httplib::Request &req, httplib::Response &res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_content_provider(total, "application/pdf", provide(total));
        });
        m_server.Get(R"(/chunked/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
            const size_t total = std::stoul(req.matches[1]);
            res.set_chunked_content_provider(
                "application/pdf", [total, sent = size_t{0}](size_t, httplib::DataSink &sink) mutable {
                    const std::string block(64 * 1024, '%');
                    while (sent < total) {
                        const size_t n = std::min(block.size(), total - sent);
                        if (!sink.write(block.data(), n))
                            return false;
                        sent += n;
                    }
                    sink.done();
                    return true;
                });
        });
        // Binds to a free loopback port chosen by the system, so parallel runs do not collide.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        // Listening on its own thread lets the test make blocking requests from the main thread.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only ends a server that has begun to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_server.is_running()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "server did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Stops the server before joining, since listen_after_bind only returns once stopped.
    void TearDown() override
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The temporary path the call announced in its "TempPdfPath> " line.
    std::string announcedTempPath(const RecordingLog &log) const
    {
        for (const std::string &line : log.lines())
            if (line.rfind("TempPdfPath> ", 0) == 0)
                return line.substr(13);
        return {};
    }

    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(m_tmp))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Waits (at most 10 s, else fails) for the cleanup thread to remove path.
    static void expectRemoved(const std::string &path)
    {
        // Polls every 10 ms because removal happens on the cleanup thread after the printer's
        // delay.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::filesystem::exists(path)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << path << " was not removed";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    TempFolder m_dir;
    EnvGuard m_env;
    RecordingLog m_log;
    std::string m_toolDir;
    std::string m_tool;
    std::string m_tmp;
    std::string m_printLog;
    httplib::Server m_server;
    // Written by the server thread's handler during the request; read only after the call has
    // returned.
    httplib::Headers m_seenHeaders;
    std::thread m_thread;
    int m_port = 0;
};

TEST_F(PdfPrintTest, PrintsOnNamedPrinterWithEveryLogLine)
{
    // The third argument is the delay in ms before the temporary PDF is removed: 60000 keeps it
    // for the checks below, while tests that use 200 wait for it to go.
    PdfPrinter printer(m_log, m_toolDir, 60000);
    // " 2 " is trimmed to 2 copies, which appears below as "2x,fit".
    EXPECT_TRUE(printer.DownloadAndPrintPDF(url("/invoice.pdf"), "Kitchen", " 2 "));

    const std::string temp = announcedTempPath(m_log);
    // m_tmp's regex characters are escaped first; the name must be tulmo_print_ plus an upper-case
    // version 4 UUID (third group starting with 4, fourth with 8, 9, A or B).
    EXPECT_TRUE(std::regex_match(
        temp, std::regex(std::regex_replace(m_tmp, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         "[/\\\\]tulmo_print_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                         "[0-9A-F]{12}\\.pdf")))
        << temp;
    EXPECT_EQ(m_log.lines(),
              (std::vector<std::string>{
                  "DownloadAndPrintPDF",
                  "TempPdfPath> " + temp,
                  "Downloading PDF: " + url("/invoice.pdf"),
                  "Temporary PDF path: " + temp,
                  "PDF downloaded successfully. Size=" + std::to_string(kPdf.size()) + " bytes",
                  "Starting SumatraPDF silent print...",
                  "Printer: Kitchen",
                  "Executing process: \"" + m_tool +
                      "\" -print-to \"Kitchen\" -print-settings \"2x,fit\" -silent "
                      "-exit-when-done \"" +
                      temp + "\"",
                  "Process finished successfully. ExitCode=0",
                  "Print command submitted to Windows Print Spooler successfully. ExitCode=0",
              }));
    // The fake tool writes one JSON array of its arguments per run, so a single line means it ran
    // once.
    EXPECT_EQ(readFileText(m_printLog),
              "[\"-print-to\",\"Kitchen\",\"-print-settings\",\"2x,fit\",\"-silent\","
              "\"-exit-when-done\",\"" +
                  jsonText(temp) + "\"]\n");
    // The tool saw the whole file, and only the user may read it.
    EXPECT_EQ(readFileText(m_dir.file("out/Kitchen/") + std::filesystem::path(temp).filename().string()),
              kPdf);
#ifndef _WIN32
    // On Windows the file takes the access of the user's own temporary folder.
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    // Only the owner may read or write the file (mode 0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    // No headers of ours beyond what the HTTP client always sends.
    for (const auto &[name, value] : m_seenHeaders)
        EXPECT_TRUE(name == "Host" || name == "Accept" || name == "REMOTE_ADDR" || name == "REMOTE_PORT" ||
                    name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            << name << ": " << value;
}

TEST_F(PdfPrintTest, BlankPrinterNameUsesDefaultPrinter)
{
    PdfPrinter printer(m_log, m_toolDir, 60000);
    // Goes through /redirect, so a redirect within HTTP is followed; "abc" copies fall back to 1.
    EXPECT_TRUE(printer.DownloadAndPrintPDF(url("/redirect"), "   ", "abc"));
    const std::string temp = announcedTempPath(m_log);
    EXPECT_TRUE(m_log.contains("Printer: [Windows Default Printer]"));
    EXPECT_TRUE(m_log.contains("Executing process: \"" + m_tool +
                               "\" -print-to-default -print-settings \"1x,fit\" -silent -exit-when-done \"" +
                               temp + "\""));
    EXPECT_EQ(readFileText(m_printLog),
              "[\"-print-to-default\",\"-print-settings\",\"1x,fit\",\"-silent\",\"-exit-when-done\",\"" +
                  jsonText(temp) + "\"]\n");
    // The fake tool files a default-printer job under "default".
    EXPECT_EQ(readFileText(m_dir.file("out/default/") + std::filesystem::path(temp).filename().string()),
              kPdf);
}

TEST_F(PdfPrintTest, TempFileRemovedAfterCleanupDelay)
{
    // A 200 ms delay lets the removal happen within expectRemoved's wait.
    PdfPrinter printer(m_log, m_toolDir, 200);
    EXPECT_TRUE(printer.DownloadAndPrintPDF(url("/invoice.pdf"), "Kitchen", "1"));
    expectRemoved(announcedTempPath(m_log));
}

TEST_F(PdfPrintTest, HttpErrorStatusKeepsPageUntilCleanup)
{
    PdfPrinter printer(m_log, m_toolDir, 60000);
    // A 404 stops before the tool runs; the error page stays in the temporary file until the
    // cleanup delay ends.
    EXPECT_FALSE(printer.DownloadAndPrintPDF(url("/missing"), "Kitchen", "1"));
    const std::string temp = announcedTempPath(m_log);
    EXPECT_EQ(m_log.lines().back(), "PDF download failed. HTTP Status=404, StatusText=Not Found");
    EXPECT_EQ(readFileText(temp), "<html>no such invoice</html>");
    EXPECT_FALSE(std::filesystem::exists(m_printLog)); // the tool never ran
}

TEST_F(PdfPrintTest, EmptyBodyIsRefused)
{
    // Short delay: the empty temporary file must be removed as well.
    PdfPrinter printer(m_log, m_toolDir, 200);
    EXPECT_FALSE(printer.DownloadAndPrintPDF(url("/empty"), "Kitchen", "1"));
    EXPECT_EQ(m_log.lines().back(), "PDF download failed: Downloaded file is empty.");
    EXPECT_FALSE(std::filesystem::exists(m_printLog));
    expectRemoved(announcedTempPath(m_log));
}

TEST_F(PdfPrintTest, ContentTypeWarningOnlyForOtherTypes)
{
    struct Case {
        const char *path;
        std::string warning; // empty: none
    } cases[] = {
        {"/invoice.pdf", ""},
        {"/upper.pdf", ""},
        {"/charset.pdf",
         "Warning: Server Content-Type is \"application/pdf; charset=binary\" (expected application/pdf)."},
    };
    for (const Case &c : cases) {
        RecordingLog log;
        PdfPrinter printer(log, m_toolDir, 60000);
        EXPECT_TRUE(printer.DownloadAndPrintPDF(url(c.path), "Kitchen", "1")) << c.path;
        const std::vector<std::string> lines = log.lines();
        const auto at = std::find(lines.begin(), lines.end(), "Starting SumatraPDF silent print...");
        ASSERT_NE(at, lines.end()) << c.path;
        // The line just before the start of the print is either the warning or the success line,
        // whichever the case expects.
        const std::string before = *(at - 1);
        if (c.warning.empty())
            EXPECT_EQ(before.rfind("PDF downloaded successfully.", 0), 0u) << c.path << ": " << before;
        else
            EXPECT_EQ(before, c.warning);
    }
}

TEST_F(PdfPrintTest, TransportFailuresAreLoggedNotRaised)
{
    // A port held by a socket that never listens: connecting to it is refused, and no other
    // server can take it while the test runs.
    const ClosedLoopbackPort closed;
    const int closedPort = closed.port();
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(closedPort) + "/invoice.pdf";
    // A refused port, an HTTP redirect to a file address and a file address given directly must
    // each return false with the client's exception line, never throw.
    for (const std::string &target : {unreachable, url("/to-file"), std::string("file:///etc/passwd")}) {
        RecordingLog log;
        PdfPrinter printer(log, m_toolDir, 200);
        EXPECT_FALSE(printer.DownloadAndPrintPDF(target, "Kitchen", "1")) << target;
        EXPECT_EQ(log.lines().back().rfind("DownloadAndPrintPDF exception: ENetHTTPClientException: ", 0), 0u)
            << log.lines().back();
        // The empty file created before the request goes with its cleanup.
        expectRemoved(announcedTempPath(log));
    }
    EXPECT_FALSE(std::filesystem::exists(m_printLog));
}

// An invoice past the cap is refused like any failed download, whether it announced its size or
// not; a 60 MiB stream is cut off at the cap rather than written out.
TEST_F(PdfPrintTest, InvoicePastTheCapIsRefused)
{
    // The cap is 52428800 bytes; the sizes below are one byte over it, announced and streamed, and
    // a 60 MiB stream.
    ASSERT_EQ(tulmo::kMaxInvoiceBytes, 50 * 1024 * 1024);
    for (const std::string path : {"/announced/52428801", "/chunked/52428801", "/chunked/62914560"}) {
        RecordingLog log;
        PdfPrinter printer(log, m_toolDir, 200);
        EXPECT_FALSE(printer.DownloadAndPrintPDF(url(path), "Kitchen", "1")) << path;
        EXPECT_EQ(log.lines().back(),
                  "DownloadAndPrintPDF exception: ENetHTTPClientException: Reply larger than 52428800 bytes")
            << path;
        const std::string temp = announcedTempPath(log);
        // Writing stops at the cap, so no more than 52428800 bytes ever reach the disk.
        EXPECT_LE(std::filesystem::file_size(temp), 52428800u) << path;
        expectRemoved(temp);
    }
    EXPECT_FALSE(std::filesystem::exists(m_printLog)); // the tool never ran
}

TEST_F(PdfPrintTest, DownloadTakesABodyUpToItsCapExactly)
{
    const int64_t cap = 100000;
    for (const std::string kind : {"/announced/", "/chunked/"}) {
        for (const int64_t size : {cap, cap + 1}) {
            SCOPED_TRACE(kind + std::to_string(size));
            // kind.substr(1, 3) gives "ann" or "chu", so each case writes its own file, such as
            // cap-100001chu.pdf.
            const std::string path = m_dir.file("cap-" + std::to_string(size) + kind.substr(1, 3) + ".pdf");
            {
                tulmo::platform::ExclusiveFile file = tulmo::platform::ExclusiveFile::create(path);
                // A body of exactly the cap passes with status 200; one byte more raises the size
                // error.
                if (size <= cap) {
                    EXPECT_EQ(tulmo::DownloadToFile(url(kind + std::to_string(size)), file, cap).status, 200);
                } else {
                    try {
                        (void)tulmo::DownloadToFile(url(kind + std::to_string(size)), file, cap);
                        ADD_FAILURE() << "no error raised";
                    } catch (const tulmo::AgentError &e) {
                        EXPECT_EQ(std::string(e.what()), "Reply larger than 100000 bytes");
                    }
                }
                // The file still closes cleanly after the size error was raised.
                EXPECT_TRUE(file.close());
            }
            // Even the refused body leaves no more than the cap on disk, and an accepted one is
            // kept whole.
            EXPECT_LE(std::filesystem::file_size(path), static_cast<uintmax_t>(cap));
            if (size <= cap) {
                EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(size));
            }
        }
    }
}

// Only a body that starts like a PDF reaches the print tool: a login page or a proxy's notice
// answered 200 fails the print with a line that shows what came instead.
TEST_F(PdfPrintTest, OnlyAPdfReachesThePrinter)
{
    int printed = 0;
    for (size_t i = 0; i < std::size(kBodies); ++i) {
        const BodyCase &c = kBodies[i];
        SCOPED_TRACE(c.name);
        RecordingLog log;
        PdfPrinter printer(log, m_toolDir, 200);
        EXPECT_EQ(printer.DownloadAndPrintPDF(url("/body/" + std::to_string(i)), "Kitchen", "1"), c.printed);
        printed += c.printed ? 1 : 0;
        if (!c.printed) {
            EXPECT_EQ(log.lines().back(),
                      std::string("PDF download failed: The reply is not a PDF file. It starts with \"") +
                          c.shown + "\".");
            expectRemoved(announcedTempPath(log));
        }
    }
    // The tool ran for the PDFs alone.
    std::ifstream record(m_printLog);
    int runs = 0;
    for (std::string line; std::getline(record, line);)
        runs += line.empty() ? 0 : 1;
    // Counting the record's non-empty lines shows the tool ran for the two PDF bodies and no
    // other.
    EXPECT_EQ(runs, printed);
}

TEST_F(PdfPrintTest, PrintToolFailureIsReported)
{
    // The fake tool fails for any printer in this comma-separated list, so Kitchen's print exits
    // with 1.
    m_env.set("FAKE_PRINT_FAIL_PRINTERS", "Bar,Kitchen");
    PdfPrinter printer(m_log, m_toolDir, 60000);
    EXPECT_FALSE(printer.DownloadAndPrintPDF(url("/invoice.pdf"), "Kitchen", "1"));
    const std::vector<std::string> lines = m_log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Process finished with error. ExitCode=1");
    EXPECT_EQ(lines.back(), "Print command failed. ExitCode=1");
}

TEST_F(PdfPrintTest, EarlyFailuresLeaveNoTempFile)
{
    // With the tool gone, a blank address still fails on its own check first; a real address fails
    // at the tool check before any file is made or the port is contacted.
    std::filesystem::remove(m_tool);
    struct Case {
        const char *address;
        std::vector<std::string> lines;
    } cases[] = {
        {" \t", {"DownloadAndPrintPDF", "DownloadAndPrintPDF: PdfUrl is empty."}},
        {"http://127.0.0.1:1/x.pdf",
         {"DownloadAndPrintPDF",
          "SumatraPDF.exe not found: " + tulmo::platform::JoinPath(m_toolDir, "SumatraPDF.exe")}},
    };
    for (const Case &c : cases) {
        RecordingLog log;
        PdfPrinter printer(log, m_toolDir, 200);
        EXPECT_FALSE(printer.DownloadAndPrintPDF(c.address, "Kitchen", "1"));
        EXPECT_EQ(log.lines(), c.lines);
    }
    // Neither early failure leaves anything in the temporary folder.
    EXPECT_TRUE(tempFiles().empty());
}

} // namespace

// The print tool is looked for where the program is, at each look: gone, it says where it was
// looked for; put back, it is there again, with no new backend.
TEST(PrintToolPresence, SaysWhetherTheToolIsInItsFolderAtEachLook)
{
    TempFolder folder;
    RecordingLog log;
    // Looks for the tool in the given folder at each call rather than once at construction.
    tulmo::PrintToolBackend backend(log, folder.path());
    const std::string path = tulmo::platform::JoinPath(folder.path(), "SumatraPDF.exe");

    // A look only reports: needed, not present, missing, and the path it looked at, without
    // logging.
    tulmo::PrintToolPresence tool = backend.printTool();
    EXPECT_TRUE(tool.needed);
    EXPECT_FALSE(tool.present);
    EXPECT_TRUE(tool.missing());
    EXPECT_EQ(tool.path, path);
    EXPECT_TRUE(log.lines().empty()) << "a look logs nothing";
    // ready() is where the missing tool is logged, once, with the same line PrintToolMissingLine
    // gives.
    EXPECT_FALSE(backend.ready());
    EXPECT_EQ(log.lines(), std::vector<std::string>{tulmo::PrintToolMissingLine(path)});
    EXPECT_EQ(log.lines()[0], "SumatraPDF.exe not found: " + path);

    // Putting a file back makes the same backend find the tool again.
    std::ofstream(path) << "tool";
    tool = backend.printTool();
    EXPECT_TRUE(tool.present);
    EXPECT_FALSE(tool.missing());

    std::filesystem::remove(path);
    EXPECT_TRUE(backend.printTool().missing());
    // A folder of that name is no tool.
    std::filesystem::create_directory(path);
    // A directory at the tool's path counts as missing, so only a regular file is taken for the
    // tool.
    EXPECT_TRUE(backend.printTool().missing());
}
