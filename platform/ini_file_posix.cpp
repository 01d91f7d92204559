#include "platform/ini_file.h"

#include "platform/agent_error.h"
#include "platform/ini_entry.h"
#include "platform/temp_file.h"
#include "platform/text.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

namespace tulmo::platform {

namespace {

// The Windows reader fills a 2048-character (UTF-16) buffer and keeps one place for its terminator.
constexpr size_t kMaxValueUnits = 2047;
// A configuration file is a few lines; anything larger is not one and is not read into memory.
constexpr off_t kMaxFileBytes = 1024 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// How the file's text is stored; a file is written back the way it was found.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

struct Line {
    std::string text;
    std::string ending; // "\n", "\r\n" or empty for a last line without one
};

struct Document {
    Encoding encoding = Encoding::Utf8;
    std::vector<Line> lines;
};

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isSmallRegularFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
}

// The file's bytes when it is a regular file of at most kMaxFileBytes, else nothing. A FIFO,
// a device or a link to one (/dev/zero) is never read: opening or reading it could block for
// ever or never end.
std::optional<std::string> readWholeFile(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !isSmallRegularFile(st))
        return std::nullopt;
    // The name may be swapped between the look and the open: O_NONBLOCK keeps a FIFO put there
    // from blocking the open, and what was opened is looked at again.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (fstat(fd, &st) != 0 || !isSmallRegularFile(st)) {
        close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > static_cast<size_t>(kMaxFileBytes)) { // grew while being read
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    return content;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 bytes (after the byte order mark) as UTF-8. A lone surrogate becomes U+FFFD and an odd
// last byte is dropped, as a reader of whole 16-bit units sees them.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    const size_t units = bytes.size() / 2;
    for (size_t u = 0; u < units; ++u) {
        const char16_t unit = unitAt(2 * u);
        if (unit >= 0xD800 && unit < 0xDC00 && u + 1 < units) {
            const char16_t low = unitAt(2 * (u + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
                ++u;
                continue;
            }
        }
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? U'\uFFFD' : unit);
    }
    return out;
}

// UTF-8 as UTF-16 bytes, for writing a UTF-16 file back; a byte that starts no valid sequence
// becomes U+FFFD.
std::string utf8ToUtf16(std::string_view text, bool bigEndian)
{
    std::string out;
    const auto putUnit = [&](char16_t unit) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0; // 0: no valid sequence starts here
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            c = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            c = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            c = lead & 0x07u;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        const bool valid = length != 0 && !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF &&
                           !(length == 3 && c < 0x800) && !(length == 4 && c < 0x10000);
        if (!valid) {
            putUnit(0xFFFD);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            putUnit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            putUnit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            putUnit(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

Document parse(std::string_view content)
{
    Document doc;
    // Windows Notepad saves UTF-16 with a byte order mark, which the profile functions read as
    // such; the rules below then work on the same text in UTF-8.
    std::string converted;
    if (content.starts_with(kUtf8Bom)) {
        doc.encoding = Encoding::Utf8Bom;
        content.remove_prefix(kUtf8Bom.size());
    } else if (content.starts_with(kUtf16LeBom) || content.starts_with(kUtf16BeBom)) {
        const bool bigEndian = content.starts_with(kUtf16BeBom);
        doc.encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
        converted = utf16ToUtf8(content.substr(2), bigEndian);
        content = converted;
    }
    while (!content.empty()) {
        const size_t nl = content.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = content;
            content = {};
        } else {
            line.text = content.substr(0, nl);
            line.ending = "\n";
            content.remove_prefix(nl + 1);
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.ending = "\r\n";
            }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

// A section header's name, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view text)
{
    text = trimBlanks(text);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    text.remove_prefix(1);
    const size_t close = text.find(']');
    return trimBlanks(text.substr(0, close));
}

struct KeyLine {
    std::string_view name;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view text)
{
    text = trimBlanks(text);
    if (text.empty() || text.front() == ';' || text.front() == '[')
        return std::nullopt;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{trimBlanks(text.substr(0, eq)), trimBlanks(text.substr(eq + 1))};
}

// Cuts text to what a buffer of kMaxValueUnits UTF-16 units holds, never splitting a character.
std::string cutToBuffer(std::string_view text)
{
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        size_t need = 1;
        if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            need = 2; // a surrogate pair
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        if (i + length > text.size())
            length = text.size() - i;
        if (units + need > kMaxValueUnits)
            break;
        units += need;
        i += length;
    }
    return std::string(text.substr(0, i));
}

std::string unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

struct Location {
    std::optional<size_t> section; // index of the header line
    std::optional<size_t> key;     // index of the key line
    size_t sectionEnd = 0;         // one past the section's last non-blank line
};

Location locate(const Document &doc, std::string_view section, std::string_view key)
{
    Location where;
    bool inside = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const std::string &text = doc.lines[i].text;
        if (const auto name = sectionName(text)) {
            if (where.section)
                break; // the first matching section is the one used
            inside = EqualsIgnoringAsciiCase(*name, section);
            if (inside) {
                where.section = i;
                where.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!trimBlanks(text).empty())
            where.sectionEnd = i + 1;
        if (const auto kv = keyLine(text); kv && !where.key && EqualsIgnoringAsciiCase(kv->name, key))
            where.key = i;
    }
    return where;
}

std::string render(const Document &doc)
{
    std::string text;
    for (const Line &line : doc.lines)
        text += line.text + line.ending;
    switch (doc.encoding) {
    case Encoding::Utf8:
        return text;
    case Encoding::Utf8Bom:
        return std::string(kUtf8Bom) + text;
    case Encoding::Utf16Le:
        return std::string(kUtf16LeBom) + utf8ToUtf16(text, false);
    case Encoding::Utf16Be:
        return std::string(kUtf16BeBom) + utf8ToUtf16(text, true);
    }
    return text;
}

bool writeAll(int fd, const std::string &content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file through a new file and a rename, so a failure never leaves half a file.
bool replaceFile(const std::string &path, const std::string &content)
{
    std::string target = path;
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists) {
        // Keep a link in place and write the file it points to.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
        if (!S_ISREG(st.st_mode))
            return false;
    }

    std::string tempPath;
    try {
        tempPath = target + ".tmp-" + NewGuidText();
    } catch (const AgentError &) {
        return false;
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (!exists)
            return false;
        // A folder we may not create files in can still hold a file we may rewrite.
        const int inPlace = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (inPlace < 0)
            return false;
        const bool written = writeAll(inPlace, content);
        return close(inPlace) == 0 && written;
    }
    bool ok = writeAll(fd, content);
    if (ok && exists)
        ok = fchmod(fd, mode) == 0;
    if (ok)
        ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(tempPath.c_str());
    return ok;
}

} // namespace

std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &defaultValue)
{
    // Like the Windows reader, trailing blanks of the default are not returned.
    std::string_view fallback = defaultValue;
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);

    const std::optional<std::string> content = readWholeFile(path);
    if (!content)
        return cutToBuffer(fallback);
    const Document doc = parse(*content);
    const Location where = locate(doc, trimBlanks(section), trimBlanks(key));
    if (!where.key)
        return cutToBuffer(fallback);
    return cutToBuffer(unquote(keyLine(doc.lines[*where.key].text)->value));
}

void WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value)
{
    const AgentError failure("EIniFileException", "Unable to write to " + path);
    if (!IsWritableIniEntry(section, key, value))
        throw failure;

    Document doc;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        const std::optional<std::string> content = readWholeFile(path);
        if (!content)
            throw failure;
        doc = parse(*content);
    }

    // New lines follow the file's own line ends; a new file gets LF.
    std::string newline = "\n";
    for (const Line &line : doc.lines)
        if (!line.ending.empty()) {
            newline = line.ending;
            break;
        }
    const std::string keyText = std::string(trimBlanks(key)) + '=' + value;
    const Location where = locate(doc, trimBlanks(section), trimBlanks(key));
    if (where.key) {
        doc.lines[*where.key].text = keyText;
    } else if (where.section) {
        Line &previous = doc.lines[where.sectionEnd - 1];
        if (previous.ending.empty())
            previous.ending = newline;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(where.sectionEnd),
                         Line{keyText, newline});
    } else {
        if (!doc.lines.empty() && doc.lines.back().ending.empty())
            doc.lines.back().ending = newline;
        doc.lines.push_back(Line{"[" + std::string(trimBlanks(section)) + "]", newline});
        doc.lines.push_back(Line{keyText, newline});
    }

    if (!replaceFile(path, render(doc)))
        throw failure;
}

} // namespace tulmo::platform
