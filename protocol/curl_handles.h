// Owners of libcurl's C handles, so every path out of a request frees them.
#pragma once

#include <curl/curl.h>

#include <utility>

namespace tulmo {

// The error class of every failed HTTP request, as the log and the error box name it.
inline constexpr const char *kHttpErrorClass = "ENetHTTPClientException";

// Makes sure curl_global_init has run once in this process before any handle is made.
void EnsureCurlGlobalInit();

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy() { reset(); }
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;
    CurlEasy(CurlEasy &&other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CurlEasy &operator=(CurlEasy &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    CURL *get() const { return m_handle; }

private:
    void reset() noexcept
    {
        if (m_handle != nullptr) {
            curl_easy_cleanup(std::exchange(m_handle, nullptr));
        }
    }

    CURL *m_handle = nullptr;
};

class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { reset(); }
    CurlHeaderList(const CurlHeaderList &) = delete;
    CurlHeaderList &operator=(const CurlHeaderList &) = delete;
    CurlHeaderList(CurlHeaderList &&other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}
    CurlHeaderList &operator=(CurlHeaderList &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_list = std::exchange(other.m_list, nullptr);
        }
        return *this;
    }

    // Throws AgentError when curl cannot allocate the entry.
    void append(const char *line);
    curl_slist *get() const { return m_list; }

private:
    void reset() noexcept
    {
        if (m_list != nullptr) {
            curl_slist_free_all(std::exchange(m_list, nullptr));
        }
    }

    curl_slist *m_list = nullptr;
};

} // namespace tulmo
