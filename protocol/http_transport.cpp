// The agent's only service request: a form-encoded POST over libcurl, one handle per call so
// the main thread and the poll worker share nothing and no connection or cookie carries over.
#include "protocol/http_transport.h"

#include "platform/agent_error.h"
#include "protocol/curl_handles.h"
#include "protocol/tls_trust.h"
#include "protocol/transport_timeouts.h"
#include "protocol/utf8_text.h"

#include <string>

namespace tulmo {

namespace {

struct ReplyBody {
    std::string bytes;
    bool tooLarge = false;
};

// Keeps at most kMaxReplyBytes: a reply past that is no service reply, and reading it all would
// cost the agent its memory.
size_t CollectBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *body = static_cast<ReplyBody *>(userdata);
    const size_t bytes = size * count;
    if (bytes > kMaxReplyBytes - body->bytes.size()) {
        body->tooLarge = true;
        return 0; // anything but bytes ends the transfer
    }
    body->bytes.append(data, bytes);
    return bytes;
}

// libcurl asks at least once a second; a non-zero answer aborts the transfer.
int CheckStop(void *clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::stop_token *>(clientp)->stop_requested() ? 1 : 0;
}

template <typename Value> void SetOption(CURL *curl, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code != CURLE_OK) {
        throw AgentError(kHttpErrorClass, curl_easy_strerror(code));
    }
}

std::string TokenHeader(const std::string &clientToken)
{
    // A line break in the value would let config.ini smuggle extra headers into the request.
    if (clientToken.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw AgentError(kHttpErrorClass,
                         "The client token holds a line break and cannot be sent as a header");
    }
    // curl reads "Name:" with nothing after it as "drop this header"; "Name;" sends it empty.
    if (clientToken.empty()) {
        return "X-Agent-Token;";
    }
    return "X-Agent-Token: " + clientToken;
}

} // namespace

HttpResponse PostAgentRequest(const std::string &url, std::string_view bodyTemplate,
                              const std::string &clientToken)
{
    return PostAgentRequest(url, bodyTemplate, clientToken, TransportTimeouts{});
}

HttpResponse PostAgentRequest(const std::string &url, std::string_view bodyTemplate,
                              const std::string &clientToken, const TransportTimeouts &timeouts,
                              std::stop_token stop)
{
    const std::string form = BuildFormText(bodyTemplate);

    CurlHeaderList headers;
    headers.append("Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    headers.append("Accept: application/json");
    headers.append(TokenHeader(clientToken).c_str());
    // Large bodies would make curl add "Expect: 100-continue"; the service is not asked to pre-approve.
    headers.append("Expect:");

    CurlEasy easy;
    CURL *curl = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};
    ReplyBody body;

    SetOption(curl, CURLOPT_ERRORBUFFER, errorText);
    SetOption(curl, CURLOPT_URL, url.c_str());
    SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(curl, CURLOPT_NOSIGNAL, 1L); // signals for name look-up time-outs are unsafe in threads
    SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    // A cap on the whole exchange rather than a low-speed rule: it has millisecond resolution and
    // bounds how long the main thread can be blocked even by a server that trickles bytes.
    SetOption(curl, CURLOPT_TIMEOUT_MS, timeouts.replyMs);
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(curl, CURLOPT_FORBID_REUSE, 1L);
    SetOption(curl, CURLOPT_FRESH_CONNECT, 1L);
    SetOption(curl, CURLOPT_POST, 1L);
    SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    SetOption(curl, CURLOPT_POSTFIELDS, form.c_str());
    SetOption(curl, CURLOPT_HTTPHEADER, headers.get());
    // A reply that announces its size is refused before its body is read.
    SetOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    SetOption(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    SetOption(curl, CURLOPT_WRITEDATA, &body);
    if (stop.stop_possible()) {
        SetOption(curl, CURLOPT_NOPROGRESS, 0L);
        SetOption(curl, CURLOPT_XFERINFOFUNCTION, &CheckStop);
        SetOption(curl, CURLOPT_XFERINFODATA, &stop);
    }
    const std::string caFile = TrustedCaFile();
    if (!caFile.empty()) {
        SetOption(curl, CURLOPT_CAINFO, caFile.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        throw AgentError(kHttpErrorClass, "Request cancelled");
    }
    if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        throw AgentError(kHttpErrorClass, "Reply larger than " + std::to_string(kMaxReplyBytes) + " bytes");
    }
    if (code != CURLE_OK) {
        throw AgentError(kHttpErrorClass,
                         errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code));
    }

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{status, RepairUtf8(body.bytes)};
}

} // namespace tulmo
