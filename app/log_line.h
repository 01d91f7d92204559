// Bounds for the activity log, free of Qt so they can be tested alone: one logged text is
// clipped to a few thousand bytes (a poll reply can be megabytes), and the log as a whole keeps
// at most a number of lines and of characters, dropping its oldest lines first.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace tulmo {

inline constexpr size_t kMaxLogLineBytes = 4000;

// text when it has at most kMaxLogLineBytes bytes; otherwise its first kMaxLogLineBytes bytes
// or fewer (never half a UTF-8 character) followed by " … [N characters left out]", N counting
// the characters (code points) cut off.
[[nodiscard]] std::string ClipLogLine(const std::string &text);

// Keeps count of the lines a log holds and says how many of the oldest to remove when a new
// one comes, so that at most maxLines lines and maxChars characters stay (the newest line
// always stays, however long). Characters are counted in whatever unit the caller passes.
class LogBudget {
public:
    LogBudget(size_t maxLines, size_t maxChars) : m_maxLines(maxLines), m_maxChars(maxChars) {}
    // Trimmed in blocks: once past a bound, lines go until slack (a fraction, 0 to 1) of each
    // bound is free again, so a full log removes many lines at once every so often rather than
    // one at every new line.
    LogBudget(size_t maxLines, size_t maxChars, double slack)
        : m_maxLines(maxLines), m_maxChars(maxChars),
          m_lowLines(static_cast<size_t>(static_cast<double>(maxLines) * (1.0 - slack))),
          m_lowChars(static_cast<size_t>(static_cast<double>(maxChars) * (1.0 - slack)))
    {
    }

    // Records a new last line of chars characters; returns how many of the oldest lines before it
    // the caller removes now.
    [[nodiscard]] size_t addLine(size_t chars);

    size_t lines() const { return m_lengths.size(); }
    size_t chars() const { return m_chars; }

private:
    size_t m_maxLines;
    size_t m_maxChars;
    size_t m_lowLines = m_maxLines; // what a trim brings the log down to
    size_t m_lowChars = m_maxChars;
    std::deque<size_t> m_lengths; // oldest first
    size_t m_chars = 0;
};

} // namespace tulmo
