#include "app/core/network_cause.h"

#include <algorithm>
#include <cctype>

namespace tulmo {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

NetworkCause NetworkCauseOf(const std::string &message)
{
    // First match wins: libcurl's connect failure after its time limit names both the connect
    // and the time-out, and the time-out is what the staff can act on (a slow line).
    struct Entry {
        const char *words;
        NetworkCause cause;
    };
    static const Entry kTable[] = {
        {"http status", NetworkCause::Busy},       // the token check's 429 and 5xx
        {"larger than", NetworkCause::TooLarge},   // the agent's reply limit
        {"resolve", NetworkCause::NameNotFound},   // "Could not resolve host: ..."
        {"resolving", NetworkCause::NameNotFound}, // "Resolving timed out after ..."
        {"timed out", NetworkCause::TimedOut},     // "Operation timed out after ..."
        {"timeout", NetworkCause::TimedOut},       // "Timeout was reached"
        {"ssl", NetworkCause::Secure},             // "SSL certificate problem: ..."
        {"certificate", NetworkCause::Secure},     // "no alternative certificate subject name ..."
        {"schannel", NetworkCause::Secure},        // Windows' TLS
        {"tls", NetworkCause::Secure},             //
        {"connect to",
         NetworkCause::NoConnection}, // "Failed to connect to ...", "Couldn't connect to server"
        {"connection refused", NetworkCause::NoConnection},
        {"empty reply", NetworkCause::Dropped},     // "Empty reply from server"
        {"recv failure", NetworkCause::Dropped},    // "Recv failure: Connection reset by peer"
        {"send failure", NetworkCause::Dropped},    // "Send failure: Broken pipe"
        {"receiving data", NetworkCause::Dropped},  // "Failure when receiving data from the peer"
        {"sending data", NetworkCause::Dropped},    //
        {"transfer closed", NetworkCause::Dropped}, // "transfer closed with n bytes remaining"
        {"connection died", NetworkCause::Dropped}, //
        {"reset", NetworkCause::Dropped},           //
    };
    const std::string text = Lower(message);
    for (const Entry &entry : kTable)
        if (text.find(entry.words) != std::string::npos)
            return entry.cause;
    return NetworkCause::Other;
}

std::string NetworkCauseText(NetworkCause cause)
{
    switch (cause) {
    case NetworkCause::Other:
        break;
    case NetworkCause::NameNotFound:
        return "نشانی سرور پیدا نشد";
    case NetworkCause::NoConnection:
        return "اتصال به سرور برقرار نشد";
    case NetworkCause::TimedOut:
        return "سرور در زمان مقرر پاسخ نداد";
    case NetworkCause::Secure:
        return "اتصال امن به سرور برقرار نشد";
    case NetworkCause::Dropped:
        return "ارتباط با سرور قطع شد";
    case NetworkCause::Busy:
        return "سرور فعلاً پاسخگو نیست";
    case NetworkCause::TooLarge:
        return "پاسخ سرور بیش از حد بزرگ است";
    }
    return "اشکال در شبکه";
}

} // namespace tulmo
