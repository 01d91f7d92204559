/*
 * Writes the support log. Each call masks secrets and invoice tokens, stamps every line with one
 * shared time, and appends the lines to the file. When the new lines would pass the size limit,
 * the older files first move up one number and the current file becomes path.1. The size is read
 * from disk whenever the file is closed, so the limit holds across restarts and after a failed
 * write.
 */
#include "app/core/support_log.h"

#include "platform/local_time.h"
#include "protocol/http_transport.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace tulmo {

namespace fs = std::filesystem;

namespace {

constexpr const char *kMask = "***";

std::string LocalTimestamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm local = platform::LocalTime(now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Paths are UTF-8 text throughout the agent; the file system takes them as such on every platform.
fs::path FromUtf8(const std::string &path)
{
    return fs::path(std::u8string(path.begin(), path.end()));
}

void ReplaceAll(std::string &text, const std::string &what, const std::string &with)
{
    // An empty pattern would match at every position and never end the loop.
    if (what.empty())
        return;
    // The search resumes after the inserted text, so a replacement never gets matched again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string SupportLogPath(const std::string &databasePath)
{
    const size_t slash = databasePath.find_last_of("/\\");
    // "C:\data\jobs.db" gives "C:\data\TulmoSupport.log"; a bare file name gives just the log's
    // name.
    return slash == std::string::npos ? kSupportLogName : databasePath.substr(0, slash + 1) + kSupportLogName;
}

std::string MaskSecrets(std::string text, const std::vector<std::string> &secrets)
{
    for (const std::string &secret : secrets) {
        ReplaceAll(text, secret, kMask);
        // Requests carry values encoded once or twice.
        const std::string once = UrlEncodeValue(secret);
        ReplaceAll(text, once, kMask);
        ReplaceAll(text, UrlEncodeValue(once), kMask);
    }
    // An invoice token opens an invoice to anyone holding it: the value after "token=" up to
    // the next '&', blank or quote goes.
    const std::string key = "token=";
    // The match can fall anywhere in the text, so any longer key that ends in "token=" is masked
    // too. "a?token=abc&b=1" becomes "a?token=***&b=1"; an empty value is left alone.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t start = at + key.size();
        size_t end = text.find_first_of("&\" \t\r\n'", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            text.replace(start, end - start, kMask);
    }
    return text;
}

SupportLog::SupportLog(std::string path, Options options)
    : m_path(std::move(path)), m_options(std::move(options))
{
    if (!m_options.timestamp)
        m_options.timestamp = LocalTimestamp;
}

void SupportLog::setSecrets(std::vector<std::string> secrets)
{
    // Empty entries are dropped, so masking never works with an empty secret.
    std::erase_if(secrets, [](const std::string &s) { return s.empty(); });
    m_secrets = std::move(secrets);
}

std::string SupportLog::mask(std::string text) const
{
    return MaskSecrets(std::move(text), m_secrets);
}

void SupportLog::rotate()
{
    m_out.close();
    std::error_code error;
    // With 5 files: .4 is removed, then .3→.4, .2→.3, .1→.2, and the current file →.1. Errors are
    // ignored because files missing before enough rotations are normal.
    fs::remove(FromUtf8(olderPath(m_options.files - 1)), error);
    for (int n = m_options.files - 2; n >= 1; --n)
        fs::rename(FromUtf8(olderPath(n)), FromUtf8(olderPath(n + 1)), error);
    fs::rename(FromUtf8(m_path), FromUtf8(olderPath(1)), error);
    // m_out is closed, so the next open starts a fresh file.
    m_size = 0;
}

void SupportLog::write(const std::string &text)
{
    const std::string stamp = m_options.timestamp();
    std::string lines;
    size_t begin = 0;
    const std::string masked = mask(text);
    // A do/while, so empty text still writes one stamped line. "a\r\nb" gives two lines, and "a\n"
    // gives "a" plus an empty line.
    do {
        size_t end = masked.find('\n', begin);
        std::string line = masked.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines += stamp + " " + line + "\n";
        begin = end == std::string::npos ? std::string::npos : end + 1;
    } while (begin != std::string::npos);

    // Reads the size on disk on the first write, after a rotation, or after a failure; a missing
    // file counts as 0.
    if (!m_out.is_open()) {
        std::error_code error;
        const auto size = fs::file_size(FromUtf8(m_path), error);
        m_size = error ? 0 : size;
    }
    // Only a non-empty file rotates. A batch larger than the limit goes into a fresh file instead
    // of rotating empty files. With the limit at 1,048,576, a file at 1,048,000 and 700 new bytes,
    // it rotates.
    if (m_size > 0 && m_size + lines.size() > m_options.maxBytes)
        rotate();
    if (!m_out.is_open()) {
        // Binary mode keeps "\n" untranslated, so m_size matches the bytes on disk.
        m_out.open(FromUtf8(m_path), std::ios::binary | std::ios::app);
        if (!m_out)
            return;
    }
    m_out << lines;
    m_out.flush();
    // m_size is left unchanged, and the next write reopens the file and rereads its size.
    if (!m_out) {
        m_out.close(); // tried again at the next line
        return;
    }
    m_size += lines.size();
}

} // namespace tulmo
