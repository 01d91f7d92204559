#include "tests/e2e/agent_harness.h"

#include "tests/support/temp_folder.h"

#include "platform/child_process.h"
#include "platform/time_scale.h"

#include <sqlite3.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tulmo::e2e {

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string &path)
{
    // A file that does not exist yet reads as an empty string, so output() before the agent writes
    // anything, and printCalls() before any print, give empty results.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    // The file is truncated, so each call replaces the whole text; a failed flush throws instead
    // of leaving the failure unseen.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// One SQLite connection for the test's own reads and writes of the agent's database.
class Db {
public:
    explicit Db(const std::string &path)
    {
        // Opened without SQLITE_OPEN_CREATE, so the database must already exist; the sandbox
        // constructor makes it with TULMO_MAKE_DB.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // When allocation failed, m_db stays null and there is no SQLite message to read.
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
        // Waits up to 5 s for a lock held by another connection before a statement reports busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    sqlite3 *get() const { return m_db; }
    [[noreturn]] void fail(const char *what) const
    {
        // The message carries SQLite's own text for the last failure on this connection.
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
    }

private:
    sqlite3 *m_db = nullptr;
};

class Stmt {
public:
    // Holds a reference to db, so a Stmt must be declared after its Db; it is then finalized
    // before the connection closes.
    Stmt(const Db &db, const char *sql) : m_db(db)
    {
        // A statement that does not prepare throws with its SQL text, naming the query at fault.
        if (sqlite3_prepare_v2(db.get(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            db.fail(sql);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    // True while there is a row to read.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        // Any result other than a row or the end throws, so a failed insert never passes silently.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_db.fail("step");
        return rc == SQLITE_ROW;
    }

private:
    const Db &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs a helper program to its end; throws unless it exits with 0.
void runTool(const std::string &program, const std::vector<std::string> &arguments)
{
    uint32_t error = 0;
    platform::ChildProcess child = platform::ChildProcess::start(program, arguments, error);
    // Starts at 1, so an exit code that cannot be read counts as failure.
    uint32_t code = 1;
    // Waits at most 60 s; not starting, not exiting in time, or a nonzero code all throw.
    if (!child.started() || child.wait(60000, error) != platform::ChildProcess::WaitResult::Exited ||
        !child.exitCode(code, error) || code != 0)
        throw std::runtime_error(program + " failed");
}

} // namespace

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The condition is checked before the deadline, so one already true returns true even with
        // a zero limit; after that it is polled every 20 ms.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

uint32_t SlowToolMs(uint32_t ms)
{
    // With the 30 s limit scaled to, say, 3000 ms, a request for 5000 ms gives 1500.
    return std::min(ms, platform::ScaledMs(30000) / 2);
}

int CountPrefixed(const std::string &text, const std::string &prefix)
{
    int count = 0;
    for (const std::string &line : SplitLines(text))
        count += line.starts_with(prefix) ? 1 : 0;
    return count;
}

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // getline drops each '\n', so text ending in a line break yields no empty last line, while
    // empty lines in between are kept.
    while (std::getline(in, line)) {
        // A Windows program's standard error is in text mode: its lines end in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int CountLines(const std::string &text, const std::string &line)
{
    int count = 0;
    for (const std::string &each : SplitLines(text))
        count += each == line ? 1 : 0;
    return count;
}

std::string AgentProcess::output() const
{
    // A Windows program's standard error is in text mode: its lines end in CR LF there.
    std::string text = readFile(m_stderrPath);
    // Each erase removes the CR and leaves at on the LF, so the next search starts past it; a lone
    // CR not followed by LF is kept.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

bool AgentProcess::waitForLine(const std::string &line, std::chrono::milliseconds limit) const
{
    // Reads the whole standard error file again on every poll and needs a whole line equal to
    // line, not a part of one.
    return WaitUntil([&] { return CountLines(output(), line) > 0; }, limit);
}

bool AgentProcess::waitForText(const std::string &fragment, std::chrono::milliseconds limit) const
{
    return WaitUntil([&] { return output().find(fragment) != std::string::npos; }, limit);
}

bool AgentProcess::waitForExit(std::chrono::milliseconds limit)
{
    return WaitUntil([this] { return !running(); }, limit);
}

AgentSandbox::AgentSandbox()
{
    // The folders are made first because the copies and the database below go into bin.
    for (const std::string &folder : {binDirectory(), runDirectory(), tempDirectory(), root() + "/xdg"})
        fs::create_directories(folder);
    // Replace leaves only the owner's bits, as the XDG base directory rules require of a runtime
    // folder (mode 0700).
    fs::permissions(root() + "/xdg", fs::perms::owner_all, fs::perm_options::replace);
    CopyAgentProgram(binDirectory());
    // The fake tool takes the name the agent runs as its print tool.
    fs::copy_file(TULMO_FAKE_PRINT_TOOL, binDirectory() + "/SumatraPDF.exe");
    runTool(TULMO_MAKE_DB, {databasePath()});
}

std::string AgentSandbox::binDirectory() const
{
    return root() + "/bin";
}

std::string AgentSandbox::runDirectory() const
{
    return root() + "/run";
}

std::string AgentSandbox::systemConfigDirectory() const
{
    return root() + "/etc";
}

std::string AgentSandbox::tempDirectory() const
{
    return root() + "/tmp";
}

std::string AgentSandbox::databasePath() const
{
    return binDirectory() + "/TulmoSrv.db";
}

void AgentSandbox::writeConfig(const std::string &apiUrl, const std::string &printPageUrl,
                               const AgentConfig &config)
{
    // Keys for the optional [Service] values are left out when empty, so the agent uses its
    // built-in values for them.
    writeFile(runDirectory() + "/config.ini",
              "[Client]\nTulmoId=" + std::to_string(config.tulmoId) +
                  "\nPcNumber=" + std::to_string(config.pcNumber) +
                  "\nReportId=" + std::to_string(config.reportId) + "\nClientToken=" + config.clientToken +
                  "\nshowLog=1\n\n[Service]\nApiUrl=" + apiUrl + "\nPrintPageUrl=" + printPageUrl + "\n" +
                  (config.agentPass.empty() ? "" : "AgentPass=" + config.agentPass + "\n") +
                  (config.cipherKey.empty() ? "" : "CipherKey=" + config.cipherKey + "\n") +
                  (config.caFile.empty() ? "" : "CaFile=" + config.caFile + "\n"));
}

void AgentSandbox::writeConfig(const fake::FakeService &service, const AgentConfig &config)
{
    writeConfig(service.apiUrl(), service.printPageUrl(), config);
}

std::string AgentSandbox::configWithClientLines(const std::string &clientLines) const
{
    const std::string written = readFile(runDirectory() + "/config.ini");
    // Keeps everything from [Service] on. writeConfig must have run first, or find returns npos
    // and substr throws std::out_of_range.
    return "[Client]\n" + clientLines + "showLog=1\n\n" + written.substr(written.find("[Service]"));
}

void AgentSandbox::addPrinter(const std::string &name, int64_t copies)
{
    Db db(databasePath());
    // ?1 appears twice, so PrinterName and PrintName both get name; PrintFile is left empty.
    Stmt insert(db, "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values(?1,?2,'',?1)");
    sqlite3_bind_text(insert.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.get(), 2, copies);
    insert.step();
}

void AgentSandbox::insertJob(const JobRow &row)
{
    Db db(databasePath());
    Stmt insert(db,
                "insert into jobs(id,dateStamp,timeStamp,finId,jobTyp,factorId,jStatus,posBank,posAmount) "
                "values(?1,?2,'12:00:00',?3,0,?4,?5,0,0)");
    sqlite3_bind_int64(insert.get(), 1, row.id);
    sqlite3_bind_text(insert.get(), 2, row.dateStamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.get(), 3, row.finId);
    sqlite3_bind_int64(insert.get(), 4, row.factorId);
    sqlite3_bind_int64(insert.get(), 5, row.jStatus);
    insert.step();
}

std::vector<JobRow> AgentSandbox::jobRows() const
{
    Db db(databasePath());
    Stmt select(db, "select id,factorId,finId,jStatus,dateStamp from jobs order by id");
    std::vector<JobRow> rows;
    while (select.step()) {
        JobRow row;
        row.id = sqlite3_column_int64(select.get(), 0);
        row.factorId = sqlite3_column_int64(select.get(), 1);
        row.finId = sqlite3_column_int64(select.get(), 2);
        row.jStatus = sqlite3_column_int64(select.get(), 3);
        // A NULL dateStamp leaves the field empty.
        if (const unsigned char *text = sqlite3_column_text(select.get(), 4))
            row.dateStamp = reinterpret_cast<const char *>(text);
        rows.push_back(row);
    }
    return rows;
}

void AgentSandbox::setPrintToolControl(const std::map<std::string, std::string> &values)
{
    // Written aside and renamed into place, so a tool starting meanwhile reads all or nothing.
    const std::string path = root() + "/print-control";
    std::string text;
    for (const auto &[name, value] : values)
        text += name + "=" + value + "\n";
    writeFile(path + ".new", text);
    // std::filesystem::rename replaces an existing control file in one step.
    fs::rename(path + ".new", path);
}

void AgentSandbox::clearPrintToolControl()
{
    std::error_code ignored;
    // The error code makes removing a control file that is not there a no-op.
    fs::remove(root() + "/print-control", ignored);
}

std::vector<PrintCall> AgentSandbox::printCalls() const
{
    std::vector<PrintCall> calls;
    for (const std::string &line : SplitLines(readFile(root() + "/print.jsonl"))) {
        rapidjson::Document document;
        // One JSON array of strings per line of the record; any other line throws, naming it.
        document.Parse(line.c_str());
        if (document.HasParseError() || !document.IsArray())
            throw std::runtime_error("bad print tool record: " + line);
        PrintCall call;
        for (const auto &item : document.GetArray())
            call.arguments.emplace_back(item.GetString(), item.GetStringLength());
        calls.push_back(std::move(call));
    }
    return calls;
}

int AgentSandbox::printRunsOf(int64_t factorId, const std::string &printerFolder) const
{
    const fs::path folder = fs::path(root()) / "out" / printerFolder;
    if (!fs::is_directory(folder))
        return 0;
    // The closing parenthesis keeps ids apart: for factorId 4 the mark is "(factorId 4)", which a
    // PDF for 42 does not contain.
    const std::string mark = "(factorId " + std::to_string(factorId) + ")";
    int runs = 0;
    // Counts each file in the printer's folder that holds the mark; a printer folder that does not
    // exist yet counts 0.
    for (const auto &entry : fs::directory_iterator(folder))
        if (readFile(entry.path().string()).find(mark) != std::string::npos)
            ++runs;
    return runs;
}

std::unique_ptr<AgentProcess> AgentSandbox::start(const std::map<std::string, std::string> &extra,
                                                  const std::vector<std::string> &arguments)
{
    std::map<std::string, std::string> environment;
    for (const auto &[name, value] : CurrentEnvironment())
        if (!name.starts_with("FAKE_PRINT_") && !name.starts_with("TULMO_"))
            environment[name] = value;
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["TULMO_LOG_ECHO"] = "1";
    environment["TULMO_UNATTENDED"] = "1";
    environment["XDG_RUNTIME_DIR"] = root() + "/xdg";
    // Never the machine's own /etc: a machine-wide config.ini is what a test puts in this folder.
    environment["TULMO_SYSTEM_CONFIG_DIR"] = systemConfigDirectory();
    environment["TMPDIR"] = tempDirectory();
    environment["TMP"] = tempDirectory(); // the temporary folder on Windows
    environment["TEMP"] = tempDirectory();
    // The print tool records its runs, keeps its PDFs and reads its control file in the sandbox,
    // where printCalls and printRunsOf look.
    environment["FAKE_PRINT_LOG"] = root() + "/print.jsonl";
    environment["FAKE_PRINT_OUT_DIR"] = root() + "/out";
    environment["FAKE_PRINT_CONTROL_FILE"] = root() + "/print-control";
    // The agent waits on the test's time scale, so the times a test expects are the agent's.
    if (platform::TimeScale() > 1)
        environment["TULMO_TIME_SCALE"] = std::to_string(platform::TimeScale());
    // Extra values are applied last, so they override any value set above.
    for (const auto &[name, value] : extra)
        environment[name] = value;
    // Counting runs gives each start its own standard error file, such as agent-1.stderr and then
    // agent-2.stderr, so an earlier run's output stays readable.
    ++m_runs;
    return std::make_unique<AgentProcess>(binDirectory() + "/" + kAgentFileName, runDirectory(), environment,
                                          root() + "/agent-" + std::to_string(m_runs) + ".stderr", arguments);
}

fake::ServiceOptions QuickService()
{
    fake::ServiceOptions options;
    // Both intervals are set to 300, so a test sees many polls in a short time.
    options.normalInterval = 300;
    options.errorInterval = 300;
    return options;
}

fake::Fault MakeFault(fake::FaultType type, int count, int status, std::string body)
{
    fake::Fault fault;
    fault.type = type;
    fault.count = count;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

std::vector<fake::RecordedRequest> RequestsOf(const fake::FakeService &service, fake::RequestKind kind)
{
    std::vector<fake::RecordedRequest> result;
    for (fake::RecordedRequest &request : service.requests())
        if (request.kind == fake::KindName(kind))
            result.push_back(std::move(request));
    return result;
}

int ConfirmRequestsOf(const fake::FakeService &service, int64_t id)
{
    // The tail keeps ids apart: for id 7 it is "&jobId=id7", which a body ending in "&jobId=id17"
    // does not end with.
    const std::string tail = "&jobId=id" + std::to_string(id);
    int count = 0;
    // Counts requests that were sent, whatever the answer; ConfirmationsOf counts what the service
    // kept.
    for (const fake::RecordedRequest &request : RequestsOf(service, fake::RequestKind::Confirm))
        count += request.body.ends_with(tail) ? 1 : 0;
    return count;
}

int ConfirmationsOf(const fake::FakeService &service, int64_t id)
{
    int count = 0;
    // One id may appear more than once, so this counts repeated confirmations of a job.
    for (const int64_t confirmed : service.state().confirmedIds)
        count += confirmed == id ? 1 : 0;
    return count;
}

int DownloadsOf(const fake::FakeService &service, int64_t factorId)
{
    const auto downloads = service.state().downloads;
    const auto it = downloads.find(factorId);
    // A factorId never downloaded counts 0.
    return it == downloads.end() ? 0 : it->second;
}

} // namespace tulmo::e2e
