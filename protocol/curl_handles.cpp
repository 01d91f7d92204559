// libcurl handle owners and the process-wide initialisation libcurl needs before threads use it.
#include "protocol/curl_handles.h"

#include "platform/agent_error.h"

#include <mutex>

namespace tulmo {

void EnsureCurlGlobalInit()
{
    // curl_global_init is not thread-safe; the poll worker and the main thread may race to it.
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw AgentError(kHttpErrorClass, curl_easy_strerror(result));
    }
}

CurlEasy::CurlEasy()
{
    EnsureCurlGlobalInit();
    m_handle = curl_easy_init();
    if (m_handle == nullptr) {
        throw AgentError(kHttpErrorClass, "Could not create an HTTP client");
    }
}

void CurlHeaderList::append(const char *line)
{
    curl_slist *grown = curl_slist_append(m_list, line);
    if (grown == nullptr) {
        throw AgentError(kHttpErrorClass, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    m_list = grown;
}

} // namespace tulmo
