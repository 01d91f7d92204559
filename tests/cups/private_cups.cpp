/*
 * Drives a private CUPS scheduler for a test through the TULMO_PRIVATE_CUPSD script, which is cut
 * off after 30 s on each start, restart and stop. The constructor takes the scheduler's folder
 * from the last line the script prints. Every other member builds its paths, or the CUPS_SERVER
 * socket, from that folder. Captured jobs are read back from out/<queue>/job-N.pdf files, and
 * pdfinfo counts their pages.
 */
#include "tests/cups/private_cups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace tulmo::test {

namespace {

// Wraps text in single quotes and turns each quote inside it into '\'', so the shell sees one
// literal word; for example it's becomes 'it'\''s'.
std::string shellQuoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line, its standard output into *output; the exit code (-1 if it died).
int shell(const std::string &commandLine, std::string *output)
{
    // Only the command's standard output comes through the pipe, so callers add 2>&1 to capture
    // its errors too.
    FILE *pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // pclose gives a wait status, and a command ended by a signal yields -1 rather than an exit
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const std::string &path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

PrivateCups::PrivateCups(const std::vector<std::string> &queues, const std::string &defaultQueue,
                         bool keepHistory)
{
    std::string command = "timeout 30 " + shellQuoted(TULMO_PRIVATE_CUPSD) + " start";
    if (!keepHistory)
        command += " --no-history";
    if (!defaultQueue.empty())
        command += " --default " + shellQuoted(defaultQueue);
    for (const std::string &queue : queues)
        command += " " + shellQuoted(queue);
    std::string output;
    const int code = shell(command + " 2>&1", &output);
    // The folder is the last line; lpadmin may have said something before it.
    std::string last = output;
    // Trailing line breaks are dropped first so the last line is not empty. For output
    // "note\n/tmp/c\n\n" this leaves "note\n/tmp/c", and the position after the last break starts
    // at "/tmp/c". With no break at all, npos plus one wraps to 0 and the whole text is kept.
    while (!last.empty() && last.back() == '\n')
        last.pop_back();
    last = last.substr(last.find_last_of('\n') + 1);
    // The folder must be absolute and must exist, so a script that exits with 0 but prints an
    // error still throws.
    if (code != 0 || !last.starts_with("/") || !fs::is_directory(last))
        throw std::runtime_error("the private CUPS scheduler did not start (exit code " +
                                 std::to_string(code) + "): " + output);
    m_folder = last;
}

bool PrivateCups::restart() const
{
    // The script is given the folder the constructor got, so it acts on this scheduler only.
    return shell("timeout 30 " + shellQuoted(TULMO_PRIVATE_CUPSD) + " restart " + shellQuoted(m_folder) + " 2>&1",
                 nullptr) == 0;
}

// Stops the scheduler by its folder; the result is ignored, since a destructor has no way to
// report it.
PrivateCups::~PrivateCups()
{
    (void)shell("timeout 30 " + shellQuoted(TULMO_PRIVATE_CUPSD) + " stop " + shellQuoted(m_folder) + " 2>&1",
                nullptr);
}

int PrivateCups::run(const std::string &commandLine, std::string *output) const
{
    // Every command reaches this scheduler through CUPS_SERVER, is cut off after 30 s, and has its
    // errors merged into output.
    return shell("CUPS_SERVER=" + shellQuoted(server()) + " timeout 30 " + commandLine + " 2>&1", output);
}

std::vector<std::string> PrivateCups::documents(const std::string &queue) const
{
    std::vector<std::pair<int, std::string>> jobs;
    std::error_code ignored;
    // A queue without a folder yields no documents, because the error code ends the iteration
    // instead of throwing.
    for (const auto &entry : fs::directory_iterator(m_folder + "/out/" + queue, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("job-") && name.ends_with(".pdf"))
            jobs.emplace_back(std::atoi(name.c_str() + 4), entry.path().string());
    }
    // Sorting by number puts job-9 before job-10, which a sort by name would not.
    std::sort(jobs.begin(), jobs.end());
    std::vector<std::string> paths;
    for (const auto &job : jobs)
        paths.push_back(job.second);
    return paths;
}

int PrivateCups::pagesOf(const std::string &document)
{
    const std::string data = readAll(document);
    // Anything before %PDF- is cut off and the rest is written beside the document as .bare, so
    // pdfinfo reads a plain PDF.
    const size_t start = data.find("%PDF-");
    if (start == std::string::npos)
        return -1;
    const std::string pdf = document + ".bare";
    std::ofstream(pdf, std::ios::binary) << data.substr(start);
    std::string info;
    if (shell("pdfinfo " + shellQuoted(pdf) + " 2>/dev/null", &info) != 0)
        return -1;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Pages:"))
            return std::atoi(line.c_str() + 6);
    return -1;
}

int PrivateCups::pagesOn(const std::string &queue) const
{
    int pages = 0;
    for (const std::string &document : documents(queue))
        pages += pagesOf(document);
    return pages;
}

std::string PrivateCups::optionsOf(const std::string &document)
{
    // The .options file sits beside the document, under the same name with its last four
    // characters (.pdf) replaced.
    return readAll(document.substr(0, document.size() - 4) + ".options");
}

bool PrivateCups::addQueue(const std::string &queue) const
{
    const std::string out = m_folder + "/out/" + queue;
    std::error_code ignored;
    fs::create_directories(out, ignored);
    // The sticky bit lets every user write into the folder while keeping each file removable only
    // by its owner.
    fs::permissions(out, fs::perms::all | fs::perms::sticky_bit, ignored);
    // The queue prints through the capture backend into that folder, and
    // printer-error-policy=abort-job makes a failed job end rather than stop the queue.
    return run("lpadmin -p " + shellQuoted(queue) + " -E -v " + shellQuoted("capture:" + out) +
               " -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd -o "
               "printer-error-policy=abort-job") == 0;
}

void PrivateCups::failBackend(const std::string &queue, const std::string &reason) const
{
    // Leaves a FAIL file holding the reason in the queue's output folder; repairBackend deletes
    // it, and removing a file that is not there is no error.
    std::ofstream(m_folder + "/out/" + queue + "/FAIL") << reason;
}

void PrivateCups::repairBackend(const std::string &queue) const
{
    fs::remove(m_folder + "/out/" + queue + "/FAIL");
}

std::string PrivateCups::unfinishedJobs() const
{
    // The exit code is ignored, and because run merges standard error, an lpstat error message
    // also appears in the result.
    std::string output;
    (void)run("lpstat -o", &output);
    return output;
}

} // namespace tulmo::test
