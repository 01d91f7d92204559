/*
 * Fetches a URL with one libcurl easy handle and streams the body into a file the caller already
 * created. DownloadToFile sets the options and points both callbacks at one Transfer on its stack.
 * onHeader resets the reply's status text, content type and head at each status line and then
 * refills them, so they describe the last reply. onBody counts bytes against the limit, keeps the
 * first kPdfHeadBytes as the head and writes every chunk to the file. After the transfer, the
 * flags the callbacks set are checked before curl's own result, so a size cut or a failed write is
 * reported as that and not as curl's generic write error.
 */
#include "jobs/pdf_download.h"

#include "platform/agent_error.h"
#include "platform/time_scale.h"
#include "protocol/curl_handles.h"
#include "protocol/tls_trust.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tulmo {

namespace {

constexpr uint32_t kTimeoutMs = 60000;
constexpr long kMaxRedirects = 5;

// State shared by the two callbacks and DownloadToFile for one transfer; the two flags tell the
// caller why a callback returned 0 and so stopped curl.
struct Transfer {
    platform::ExclusiveFile *file = nullptr;
    int64_t maxBytes = 0;
    int64_t written = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    PdfDownloadReply reply;
};

// Lower-cases only text's ASCII letters and compares them with prefix unchanged, so prefix must
// already be lower case: "HTTP/1.1" matches "http/".
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Header lines arrive with their CR LF; this strips them and any blanks at both ends, leaving
// inner spaces alone.
std::string_view trimLine(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    // Compared as the room left (maxBytes - written) so no sum can overflow; with maxBytes 100 and
    // written 90, a 20-byte chunk is refused whole and none of it is written.
    if (static_cast<int64_t>(bytes) > transfer->maxBytes - transfer->written) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->written += static_cast<int64_t>(bytes);
    std::string &head = transfer->reply.head;
    // Only the first kPdfHeadBytes go into the head; from a 1500-byte first chunk 1024 are kept,
    // and later chunks go only to the file.
    if (head.size() < kPdfHeadBytes)
        head.append(data, std::min(bytes, kPdfHeadBytes - head.size()));
    if (!transfer->file->write(data, bytes)) {
        transfer->writeFailed = true;
        return 0; // stops the transfer
    }
    return bytes;
}

// Each reply (a redirect, an interim 1xx) starts with its status line, so the last one seen
// describes the final reply.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    const std::string_view line = trimLine(std::string_view(data, bytes));
    // A status line starts a new reply, so everything gathered for an earlier redirect or interim
    // reply is dropped, the head included.
    if (startsWithNoCase(line, "http/")) {
        transfer->reply.statusText.clear();
        transfer->reply.contentType.clear();
        transfer->reply.head.clear();
        // "HTTP/1.1 404 Not Found": the text after the code is the reason phrase (none in HTTP/2).
        const size_t codeStart = line.find(' ');
        if (codeStart != std::string_view::npos) {
            const size_t textStart = line.find(' ', codeStart + 1);
            if (textStart != std::string_view::npos)
                transfer->reply.statusText = std::string(trimLine(line.substr(textStart + 1)));
        }
    } else if (startsWithNoCase(line, "content-type:")) {
        // 13 is the length of "content-type:", so only the value after the colon is kept, trimmed.
        transfer->reply.contentType = std::string(trimLine(line.substr(13)));
    }
    return bytes;
}

[[noreturn]] void throwCurlError(CURLcode code, const char *errorBuffer)
{
    // Prefers the detailed text curl left in the buffer; when the buffer is still empty, falls
    // back to the generic text for the code.
    const std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    throw AgentError("ENetHTTPClientException", message);
}

} // namespace

PdfDownloadReply DownloadToFile(const std::string &url, platform::ExclusiveFile &file, int64_t maxBytes)
{
    const CurlEasy curl; // the service transport's handle owner and process-wide set-up

    Transfer transfer;
    transfer.file = &file;
    transfer.maxBytes = maxBytes;
    // Zero-filled so that throwCurlError can tell an unfilled buffer from one curl wrote into.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL *h = curl.get();
    // Set before every other option so that a failure in any of them is described in the buffer
    // too.
    CURLcode rc = curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Applies an option only while all earlier ones succeeded, so rc holds the first failure and
    // one check after the list covers them all.
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    // Only the web protocols, also after a redirect: a reply must not send us to file:// or others.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // One scaled limit serves both the connect phase and the whole transfer.
    const long timeoutMs = static_cast<long>(platform::ScaledMs(kTimeoutMs));
    set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    set(CURLOPT_TIMEOUT_MS, timeoutMs);
    // A reply that announces a larger size is refused before its body; one that doesn't is cut
    // off in onBody. Either way the disk and the wait stay bounded.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    set(CURLOPT_WRITEFUNCTION, &onBody);
    set(CURLOPT_WRITEDATA, static_cast<void *>(&transfer));
    set(CURLOPT_HEADERFUNCTION, &onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void *>(&transfer));
    // When no CA file is given, curl keeps its default trust store.
    const std::string caFile = TrustedCaFile();
    if (!caFile.empty())
        set(CURLOPT_CAINFO, caFile.c_str());
    if (rc != CURLE_OK)
        throwCurlError(rc, errorBuffer);

    // Blocks until the reply is complete or a callback or a limit stops it.
    rc = curl_easy_perform(h);
    // Checked before rc: a body cut off in onBody makes curl fail with a write error, which would
    // otherwise surface as curl's message.
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw AgentError("ENetHTTPClientException",
                         "Reply larger than " + std::to_string(maxBytes) + " bytes");
    if (transfer.writeFailed)
        throw AgentError("EWriteError", "Stream write error");
    if (rc != CURLE_OK)
        throwCurlError(rc, errorBuffer);

    // When curl cannot give a code, status stays 0, which the caller reads as no reply at all.
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        transfer.reply.status = status;
    return transfer.reply;
}

} // namespace tulmo
