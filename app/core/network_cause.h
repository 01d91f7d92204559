// Why a request to the cloud failed, in the few kinds the staff are told of in Persian. Read from
// the request's error message (libcurl's words, or the token check's own for a busy service),
// which stays in the log and the support log as it is.
#pragma once

#include <string>

namespace tulmo {

enum class NetworkCause {
    Other,
    NameNotFound, // the server's name did not resolve: no internet, or no name server
    NoConnection, // nothing answered at the server's address
    TimedOut,
    Secure,   // the secure connection failed (a certificate, TLS)
    Dropped,  // the connection broke off, or closed without a reply
    Busy,     // the service answered that it can't answer now (429, 5xx)
    TooLarge, // the reply passed the agent's limit
};

[[nodiscard]] NetworkCause NetworkCauseOf(const std::string &message);
// A few Persian words for the cause (UTF-8), as the panel and the first-run window show it.
[[nodiscard]] std::string NetworkCauseText(NetworkCause cause);

} // namespace tulmo
