// The simulation of the agent's nights. One seed is one night:
//   agent_sim --seed 42 [--verbose]          replays a night exactly, --verbose with every event
//   agent_sim --seeds 2000 [--first 1]       runs seeds first, first+1, ...
//   agent_sim --corpus failed_seeds.txt      runs the seeds that once failed
// Two behaviours of the world are off unless asked for: --forgetful-spooler (run by the tests on
// seeds of their own) and --huge-replies (slow nights). A night that breaks a rule prints the rule, the history before it and the
// command that replays it; the program then exits with 1.
#include "tests/sim/night.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tulmo::sim;

namespace {

struct Planned {
    NightOptions options;
    std::string note;
};

std::string FlagsOf(const NightOptions &options)
{
    std::string flags;
    if (options.forgetfulSpooler)
        flags += " --forgetful-spooler";
    if (options.hugeReplies)
        flags += " --huge-replies";
    return flags;
}

bool ApplyFlag(const std::string &flag, NightOptions &options)
{
    if (flag == "--forgetful-spooler")
        options.forgetfulSpooler = true;
    else if (flag == "--huge-replies")
        options.hugeReplies = true;
    else if (flag == "--verbose")
        options.verbose = true;
    else
        return false;
    return true;
}

// Lines: a seed, its flags, then "#" and why it is kept.
std::vector<Planned> ReadCorpus(const std::string &path, bool &ok)
{
    std::vector<Planned> planned;
    std::ifstream file(path);
    ok = static_cast<bool>(file);
    std::string line;
    while (std::getline(file, line)) {
        const std::string note = line.find('#') == std::string::npos ? "" : line.substr(line.find('#') + 1);
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        Planned night;
        night.options.seed = std::stoull(word);
        night.note = note;
        while (words >> word)
            if (!ApplyFlag(word, night.options)) {
                std::fprintf(stderr, "%s: unknown flag %s\n", path.c_str(), word.c_str());
                ok = false;
            }
        planned.push_back(night);
    }
    return planned;
}

void Usage()
{
    std::fprintf(stderr, "usage: agent_sim (--seed N | --seeds N [--first N] | --corpus FILE) [--verbose] "
                         "[--forgetful-spooler] [--huge-replies]\n");
}

} // namespace

int main(int argc, char **argv)
{
    NightOptions common;
    uint64_t seed = 0, seeds = 0, first = 1;
    std::string corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue)
            seed = std::stoull(argv[++i]);
        else if (arg == "--seeds" && hasValue)
            seeds = std::stoull(argv[++i]);
        else if (arg == "--first" && hasValue)
            first = std::stoull(argv[++i]);
        else if (arg == "--corpus" && hasValue)
            corpus = argv[++i];
        else if (!ApplyFlag(arg, common)) {
            Usage();
            return 2;
        }
    }
    std::vector<Planned> planned;
    if (!corpus.empty()) {
        bool ok = false;
        planned = ReadCorpus(corpus, ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read the corpus %s\n", corpus.c_str());
            return 2;
        }
    } else if (seed) {
        planned.push_back({common, {}});
        planned.back().options.seed = seed;
    } else if (seeds) {
        for (uint64_t s = first; s < first + seeds; ++s) {
            planned.push_back({common, {}});
            planned.back().options.seed = s;
        }
    } else {
        Usage();
        return 2;
    }
    // The store's file lives in memory where the system has such a folder: a night commits
    // thousands of times, and a real disk's syncs would be most of its time.
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);

    // A line as soon as it is written, also into a file: a long run cut short keeps its findings.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto started = std::chrono::steady_clock::now();
    uint64_t events = 0, failed = 0, tickets = 0, windowDuplicates = 0, untraced = 0, longestEvents = 0,
             longestSeed = 0;
    double longestSeconds = 0;
    for (const Planned &night : planned) {
        const auto nightStarted = std::chrono::steady_clock::now();
        const NightResult result = RunNight(night.options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - nightStarted).count();
        events += result.events;
        tickets += result.tickets;
        windowDuplicates += result.windowDuplicates;
        untraced += result.untracedReprints;
        if (seconds > longestSeconds) {
            longestSeconds = seconds;
            longestSeed = night.options.seed;
            longestEvents = result.events;
        }
        if (night.options.verbose || planned.size() == 1)
            std::printf(
                "seed %llu: %s, %llu events, %llu jobs, %llu tickets, %llu lives, %.1f simulated min\n",
                static_cast<unsigned long long>(night.options.seed), result.summary.c_str(),
                static_cast<unsigned long long>(result.events), static_cast<unsigned long long>(result.jobs),
                static_cast<unsigned long long>(result.tickets),
                static_cast<unsigned long long>(result.lives),
                static_cast<double>(result.simulated) / 60000.0);
        if (!result.ok) {
            ++failed;
            std::printf("\nFAILED seed %llu%s%s\n%s\nreplay: %s --seed %llu%s --verbose\n\n",
                        static_cast<unsigned long long>(night.options.seed), night.note.empty() ? "" : " (",
                        night.note.empty() ? "" : (night.note + ")").c_str(), result.failure.c_str(), argv[0],
                        static_cast<unsigned long long>(night.options.seed), FlagsOf(night.options).c_str());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%zu night(s), %llu failed, in %.1f s: %.1f nights/s, %.0f events/s; %llu tickets, %llu second "
        "tickets of kills between a ticket and its record (allowed), %llu of prints CUPS lost every trace of "
        "(printed once more); longest: seed %llu, %.2f s, %llu events\n",
        planned.size(), static_cast<unsigned long long>(failed), seconds,
        static_cast<double>(planned.size()) / seconds, static_cast<double>(events) / seconds,
        static_cast<unsigned long long>(tickets), static_cast<unsigned long long>(windowDuplicates),
        static_cast<unsigned long long>(untraced), static_cast<unsigned long long>(longestSeed), longestSeconds,
        static_cast<unsigned long long>(longestEvents));
    return failed ? 1 : 0;
}
