// The support log: a file beside the store holding every activity log line, whatever showLog
// says (but a missing print tool's line, said once by its status change), and every status
// change, each with its date and time. Kept across restarts and rotated
// at a size limit so it never fills the disk. Secrets and invoice tokens are masked before a
// line reaches the file. Main thread only.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tulmo {

inline constexpr uint64_t kSupportLogMaxBytes = 1024 * 1024;
inline constexpr int kSupportLogFiles = 5; // the current file and four older ones
inline constexpr const char *kSupportLogName = "TulmoSupport.log";

// The support log's path beside the store at databasePath.
std::string SupportLogPath(const std::string &databasePath);

class SupportLog {
public:
    struct Options {
        uint64_t maxBytes = kSupportLogMaxBytes;
        int files = kSupportLogFiles;
        // "2026-12-13 14:05:01": the local date and time a line is written. Unset: the clock.
        std::function<std::string()> timestamp;
    };

    explicit SupportLog(std::string path) : SupportLog(std::move(path), Options{}) {}
    SupportLog(std::string path, Options options);
    SupportLog(const SupportLog &) = delete;
    SupportLog &operator=(const SupportLog &) = delete;

    // Texts never written as they are: the client token, the pass phrase, the cipher key.
    void setSecrets(std::vector<std::string> secrets);
    // Appends one line per line of text. A file that can't be written is left alone (the
    // window still shows the line); the next write tries again.
    void write(const std::string &text);

    const std::string &path() const { return m_path; }
    // The older files, newest first: path.1 .. path.(files-1).
    std::string olderPath(int n) const { return m_path + "." + std::to_string(n); }

private:
    std::string mask(std::string text) const;
    void rotate();

    std::string m_path;
    Options m_options;
    std::vector<std::string> m_secrets;
    std::ofstream m_out;
    uint64_t m_size = 0;
};

// text with every secret (as given and as a request encodes it) and every invoice token
// ("token=" in an address) replaced by "***".
std::string MaskSecrets(std::string text, const std::vector<std::string> &secrets);

} // namespace tulmo
