// A stand-in for the PDF print tool. It records how it was called and answers as told by its
// environment:
//   FAKE_PRINT_SLEEP_MS      sleep this long first (to test time-outs)
//   FAKE_PRINT_LOG           file to which the arguments are appended as one JSON array per line
//                            (default: fake_print_log.jsonl beside this program)
//   FAKE_PRINT_OUT_DIR       copy the PDF (the last argument) into <dir>/<printer or "default">/
//   FAKE_PRINT_FAIL_PRINTERS comma-separated printer names ("default" for the default printer)
//                            for which it exits with 1 without printing (no copy in the out dir)
//   FAKE_PRINT_EXIT          exit code otherwise (default 0)
//   FAKE_PRINT_CONTROL_FILE  a file of NAME=VALUE lines read at each run; while it exists its
//                            values of the three settings above replace the environment's, so a
//                            test can switch a fault on and off under a running agent
#include "platform/paths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The control file's lines, NAME=VALUE; empty when there is no such file.
std::map<std::string, std::string> readControlFile()
{
    std::map<std::string, std::string> values;
    const std::string path = env("FAKE_PRINT_CONTROL_FILE");
    if (path.empty())
        return values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + '"';
}

// One write of the whole line in append mode, so lines of tools running side by side don't mix.
void appendLine(const std::string &path, const std::string &line)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out || !out.rdbuf()->sputn(line.data(), static_cast<std::streamsize>(line.size())) || !out.flush())
        std::fprintf(stderr, "fake_print_tool: cannot write %s\n", path.c_str());
}

// A printer name becomes one folder name: separators and dot names can't lead elsewhere.
std::string folderFor(const std::string &printer)
{
    if (printer.empty())
        return "default";
    std::string name = printer;
    for (char &c : name)
        if (c == '/' || c == '\\')
            c = '_';
    if (name == "." || name == "..")
        name = "_";
    return name;
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::map<std::string, std::string> control = readControlFile();
    const auto setting = [&control](const char *name) {
        const auto it = control.find(name);
        return it != control.end() ? it->second : env(name);
    };

    if (const std::string sleepMs = setting("FAKE_PRINT_SLEEP_MS"); !sleepMs.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoll(sleepMs.c_str(), nullptr, 10)));

    std::string line = "[";
    for (size_t i = 0; i < args.size(); ++i)
        line += (i > 0 ? "," : "") + jsonString(args[i]);
    line += "]\n";
    std::string logPath = env("FAKE_PRINT_LOG");
    if (logPath.empty())
        logPath = tulmo::platform::JoinPath(tulmo::platform::ExecutableDirectory(), "fake_print_log.jsonl");
    appendLine(logPath, line);

    std::string printer;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-print-to")
            printer = args[i + 1];

    // A failing printer prints nothing: no paper, no copy in the output folder.
    const std::string failing = "," + setting("FAKE_PRINT_FAIL_PRINTERS") + ",";
    if (failing.find("," + (printer.empty() ? std::string("default") : printer) + ",") != std::string::npos)
        return 1;

    if (const std::string outDir = env("FAKE_PRINT_OUT_DIR"); !outDir.empty() && !args.empty()) {
        const std::filesystem::path folder = std::filesystem::path(outDir) / folderFor(printer);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::filesystem::copy_file(args.back(), folder / baseName(args.back()),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }

    const std::string exitCode = setting("FAKE_PRINT_EXIT");
    return exitCode.empty() ? 0 : static_cast<int>(std::strtol(exitCode.c_str(), nullptr, 10));
}
