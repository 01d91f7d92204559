// The kind of a failed request read from its message, as libcurl (with OpenSSL on Linux,
// Schannel on Windows) and the token check word it.
#include "app/core/network_cause.h"

#include <gtest/gtest.h>

using namespace tulmo;

// Each message is fed to NetworkCauseOf and must map to its cause; the cases cover wordings from
// libcurl, from the TLS libraries behind it, and from the token check.
TEST(NetworkCause, LibcurlsMessagesReadAsTheirCause)
{
    // An unnamed struct pairs each message with the cause it is expected to produce.
    const struct {
        const char *message;
        NetworkCause cause;
    } cases[] = {
        {"Could not resolve host: api.tulmo.ir", NetworkCause::NameNotFound},
        {"Couldn't resolve host name", NetworkCause::NameNotFound},
        {"Could not resolve proxy: proxy.local", NetworkCause::NameNotFound},
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused", NetworkCause::NoConnection},
        {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
         NetworkCause::NoConnection},
        {"Couldn't connect to server", NetworkCause::NoConnection},
        // A connect that ran out of time is a time-out, not a refusal.
        {"Failed to connect to api.tulmo.ir port 443 after 10002 ms: Timeout was reached",
         NetworkCause::TimedOut},
        {"Operation timed out after 10001 milliseconds with 0 bytes received", NetworkCause::TimedOut},
        {"Connection timed out after 10000 milliseconds", NetworkCause::TimedOut},
        {"SSL certificate problem: unable to get local issuer certificate", NetworkCause::Secure},
        {"no alternative certificate subject name matches target host name '127.0.0.1'",
         NetworkCause::Secure},
        {"schannel: next InitializeSecurityContext failed: SEC_E_UNTRUSTED_ROOT", NetworkCause::Secure},
        {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to api.tulmo.ir:443", NetworkCause::Secure},
        {"Empty reply from server", NetworkCause::Dropped},
        {"Recv failure: Connection reset by peer", NetworkCause::Dropped},
        {"Send failure: Broken pipe", NetworkCause::Dropped},
        {"Failure when receiving data from the peer", NetworkCause::Dropped},
        {"transfer closed with 120 bytes remaining to read", NetworkCause::Dropped},
        {"The service could not answer the token check now (HTTP status 503)", NetworkCause::Busy},
        {"Reply larger than 8388608 bytes", NetworkCause::TooLarge},
        {"Request cancelled", NetworkCause::Other},
        {"", NetworkCause::Other},
    };
    // The message is streamed into the failure output, so a failing case is named in the report.
    for (const auto &c : cases)
        EXPECT_EQ(NetworkCauseOf(c.message), c.cause) << c.message;
}
