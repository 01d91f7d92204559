// The one way a request reaches the cloud service: a form-encoded POST answered with JSON text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tulmo {

struct HttpResponse {
    long status = 0;
    std::string text; // the body decoded as UTF-8 (invalid bytes become U+FFFD)
};

// The largest reply body taken from the service; a poll reply is a few kilobytes.
inline constexpr size_t kMaxReplyBytes = 8 * 1024 * 1024;

// First encoding pass, applied by callers to every variable value of a body template.
std::string UrlEncodeValue(std::string_view value);
// Second pass, applied inside PostAgentRequest to each name and value of the template.
std::string FormEncode(std::string_view text);
// The form text PostAgentRequest sends for a body template (split at "&", each pair FormEncoded).
std::string BuildFormText(std::string_view bodyTemplate);

// Sends the template to url with the agent's three headers. Returns the reply for any status;
// throws AgentError("ENetHTTPClientException", curl's message) when no reply could be had, and
// with "Reply larger than <kMaxReplyBytes> bytes" when the body is longer than that.
[[nodiscard]] HttpResponse PostAgentRequest(const std::string &url, std::string_view bodyTemplate,
                                            const std::string &clientToken);

} // namespace tulmo
