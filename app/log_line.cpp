/*
 * Clips a single logged text at a UTF-8 boundary, and keeps a running tally of line lengths that
 * tells the caller how many of the oldest lines to drop.
 */
#include "app/log_line.h"

namespace tulmo {

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string ClipLogLine(const std::string &text)
{
    if (text.size() <= kMaxLogLineBytes)
        return text;
    size_t cut = kMaxLogLineBytes;
    // Steps back while the byte at cut continues a character. For example, a two-byte character at
    // bytes 3999–4000 makes cut 3999, so that whole character is left out.
    while (cut > 0 && isContinuationByte(text[cut]))
        --cut;
    size_t leftOut = 0;
    for (size_t i = cut; i < text.size(); ++i)
        leftOut += isContinuationByte(text[i]) ? 0 : 1;
    return text.substr(0, cut) + " \xE2\x80\xA6 [" + std::to_string(leftOut) + " characters left out]";
}

size_t LogBudget::addLine(size_t chars)
{
    m_lengths.push_back(chars);
    m_chars += chars;
    size_t drop = 0;
    if (m_lengths.size() <= m_maxLines && m_chars <= m_maxChars)
        return 0;
    // Stops at one line so the newest always stays; without slack the low marks equal the bounds,
    // and a trim brings the log to exactly them.
    while (m_lengths.size() > 1 && (m_lengths.size() > m_lowLines || m_chars > m_lowChars)) {
        m_chars -= m_lengths.front();
        m_lengths.pop_front();
        ++drop;
    }
    return drop;
}

} // namespace tulmo
