// A print the print system has accepted and keeps on its own: what the store notes of it and a
// print backend is asked about. Only CUPS hands out such prints; the print tool's print ends with
// the tool.
#pragma once

#include <string>

namespace tulmo {

struct SpooledPrint {
    std::string queue;    // the queue it went to (the default printer's name resolved)
    int jobId = 0;        // the print system's job id
    std::string document; // the job's name as submitted, unique per print
    // How many times the route was printed again because the print system could no longer tell
    // whether an earlier print came out: it is never printed again past the first.
    int unknownReprints = 0;
};

} // namespace tulmo
